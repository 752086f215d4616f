// ServiceBackend: the steps every back-end takes for one batch of lines,
// written once; a back-end supplies only what differs, through the hooks.
//
// translate() runs them in this order:
//   1. unusable_reason() not empty: kFatal with the service's advice;
//   2. both language codes mapped to the service's (service_language()); a
//      language it lacks, or "auto" as the target: unsupported_language(),
//      nothing sent;
//   3. the cancel flag already set: kCancelled, nothing sent;
//   4. the back-end's request (make_request()) POSTed by post_to_service();
//   5. no answer: reply_without_answer(); a status other than 200:
//      reply_for_status();
//   6. the answer read (read_answer()): its lines, or the reply it calls for;
//   7. one line back for each line sent, or the service's LineMismatch.
//
// Thread-safe when the hooks keep no per-call state in the object (none
// does). Never throws: a failed allocation is a kRetry reply.
#ifndef YANZHOU_TRANSLATE_SERVICE_BACKEND_H_
#define YANZHOU_TRANSLATE_SERVICE_BACKEND_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "translate/service_exchange.h"
#include "translate/translation_backend.h"

namespace yz {

class ServiceBackend : public TranslationBackend {
 public:
  std::string_view id() const override { return service_.id; }
  // The service's name; a back-end may add to it.
  std::string display_name() const override { return std::string(service_.name); }
  BackendLimits limits() const override { return limits_; }
  std::string account_key() const override { return account_key_; }
  BackendReply translate(const std::vector<std::string>& lines, std::string_view from, std::string_view to,
                         const CallOptions& options) const final;

 protected:
  // What a batch gets when the answer holds another number of lines.
  enum class LineMismatch {
    kRetry,        // the same request again: the answer is of no use
    kSplitOrFold,  // several lines: kSplit; one line: its pieces folded back into one
  };
  // What the steps need to know of a service; the texts are literals.
  struct Service {
    std::string_view id;               // "youdao"
    std::string_view name;             // in messages, e.g. "有道翻译"
    std::string_view unusable_advice;  // what to fill in, when unusable_reason() says why not
    LineMismatch line_mismatch = LineMismatch::kRetry;
    std::string_view mismatch_advice;  // with a kRetry for lines that do not line up
  };
  // `account_key` names the account (never holds a secret).
  ServiceBackend(Service service, BackendLimits limits, std::string account_key)
      : service_(service), limits_(limits), account_key_(std::move(account_key)) {}

  // The service's code for a code of the program's language table; nothing
  // for a language it lacks. By default the codes are the service's own.
  virtual std::optional<std::string> service_language(std::string_view code) const;
  // The reply refusing `code`, a language the service lacks.
  virtual BackendReply unsupported_language(std::string_view code) const;
  // The request for the lines, in the service's language codes.
  virtual ServiceRequest make_request(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& to, const CallOptions& options) const = 0;
  // By default reply_without_answer() and reply_for_http_status() of the
  // exchange, with the service's name.
  virtual BackendReply reply_without_answer(const ServiceAnswer& answer) const;
  virtual BackendReply reply_for_status(const ServiceAnswer& answer) const;
  // Reads an answer of status 200 into `lines`, in the service's order;
  // otherwise the reply it calls for (the service's own error, an answer
  // that cannot be read).
  virtual std::optional<BackendReply> read_answer(const ServiceAnswer& answer,
                                                  std::vector<std::string>& lines) const = 0;

  // kRetry replies for read_answer(): an answer that is not the service's
  // JSON, and one without the translation.
  BackendReply unreadable_answer() const;
  BackendReply answer_without_text() const;

 private:
  Service service_;
  BackendLimits limits_;
  std::string account_key_;
};

// The limits asked for, a rate or a size of 0 or less replaced by the
// default's.
BackendLimits limits_or_defaults(double requests_per_second, int max_chars, const BackendLimits& defaults);

// A service's language code from its table of (program's code, service's
// code) pairs; nothing for a code the table lacks.
std::optional<std::string> code_in_table(std::span<const std::pair<std::string_view, std::string_view>> table,
                                         std::string_view code);

// The text cut at "\n" ("\r\n" counts as one break); with drop_blank, lines
// holding only blanks are left out.
std::vector<std::string> split_lines(std::string_view text, bool drop_blank);
std::string join_lines(const std::vector<std::string>& lines);
// The pieces of one line a service broke up, put back on one line: joined
// with a blank where ASCII words meet, with nothing otherwise
// (Chinese takes no blanks).
std::string fold_lines(const std::vector<std::string>& pieces);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_SERVICE_BACKEND_H_
