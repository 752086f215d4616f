#include "server/http_api_server.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "core/api_error_advice.h"
#include "core/article_input.h"
#include "core/rewrite_job.h"
#include "core/ui_text.h"
#include "text/line_breaks.h"
#include "rewrite/article_format.h"
#include "rewrite/route.h"
#include "rewrite/utf8_json.h"
#include "text/code_page.h"

namespace yz {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() &&
               hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The request's fields; a field may come more than once (protect).
using Fields = std::multimap<std::string, std::string>;

Fields parse_form(std::string_view body) {
  Fields fields;
  while (!body.empty()) {
    const std::size_t end = std::min(body.find('&'), body.size());
    const std::string_view piece = body.substr(0, end);
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      fields.emplace(form_decode(piece.substr(0, equals)), form_decode(piece.substr(equals + 1)));
    } else if (!piece.empty()) {
      fields.emplace(form_decode(piece), "");
    }
    body.remove_prefix(std::min(end + 1, body.size()));
  }
  return fields;
}

// The JSON body's members as fields: strings and numbers as their text, an
// array of strings as one field per element. False when it is no object.
bool parse_json_fields(std::string_view body, Fields& fields) {
  Utf8Json json;
  if (!json.parse(body) || !json.is_object("")) return false;
  for (const char* name : {"content", "type", "protect", "strength", "route", "format", "token"}) {
    if (json.is_array(name)) {
      const int size = json.size(name);
      for (int i = 0; i < size; ++i) {
        fields.emplace(name, json.text_or_literal(std::string(name) + "[" + std::to_string(i) + "]"));
      }
    } else if (json.exists(name)) {
      fields.emplace(name, json.text_or_literal(name));
    }
  }
  return true;
}

const std::string* field(const Fields& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A number as JSON: whole numbers without a fraction, others to 2 places.
std::string json_number(double value) {
  const double rounded = std::round(value * 100) / 100;
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

void answer_json(httplib::Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/json; charset=utf-8");
}

void answer_error(httplib::Response& response, int status, std::int64_t code, std::string_view message,
                  std::string_view advice = {}) {
  answer_json(response, status,
              "{\"error_code\":" + std::to_string(code) + ",\"error_msg\":" + json_quote(message) +
                  ",\"advice\":" + json_quote(advice) + "}");
}

// The report of a successful rewrite as the JSON answer.
std::string success_body(const RewriteReport& report, ArticleFormat format) {
  const RewriteOutcome& outcome = report.outcome;
  const RewriteStats& stats = outcome.stats;
  std::string lost = "[";
  for (const std::string& term : report.protected_lost) {
    if (lost.size() > 1) lost += ',';
    lost += json_quote(term);
  }
  lost += ']';
  std::string body = "{\"result\":" + json_quote(outcome.result);
  body += ",\"count\":" + json_number(static_cast<double>(report.count.halves) / 2);
  body += ",\"count_text\":" + json_quote(report.count.label());
  body += ",\"originality\":" + (report.originality < 0 ? std::string("null") : json_number(report.originality));
  body += ",\"type\":" + json_quote(article_format_name(format));
  body += ",\"tier\":" + json_quote(report.tier);
  body += ",\"route\":" + json_quote(report.route);
  body += ",\"protected_kept\":" + std::to_string(report.protected_kept);
  body += ",\"protected_lost\":" + lost;
  body += ",\"text_blocks\":" + std::to_string(report.text_blocks);
  body += ",\"statistics\":{\"requests\":" + std::to_string(stats.requests);
  body += ",\"retries\":" + std::to_string(stats.retries);
  body += ",\"billed_chars\":" + std::to_string(stats.billed_chars);
  body += ",\"elapsed_ms\":" + std::to_string(stats.elapsed.count());
  body += ",\"line\":" + json_quote(statistics_line(stats)) + "}}";
  return body;
}

// Terms of the protect fields, one a line.
std::vector<std::string> protected_terms(const Fields& fields) {
  std::vector<std::string> terms;
  auto [first, last] = fields.equal_range("protect");
  for (auto it = first; it != last; ++it) {
    std::string_view text = it->second;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      std::string_view term = text.substr(0, end);
      while (!term.empty() && (term.back() == '\r' || term.back() == ' ' || term.back() == '\t')) {
        term.remove_suffix(1);
      }
      while (!term.empty() && (term.front() == ' ' || term.front() == '\t')) term.remove_prefix(1);
      if (!term.empty()) terms.emplace_back(term);
      text.remove_prefix(std::min(end + 1, text.size()));
    }
  }
  return terms;
}

// What the request's fields ask for, or the message of the field that is wrong.
struct ParsedRequest {
  RewriteRequest request;
  bool plain_text = false;
  std::string error;
};

ParsedRequest read_fields(const Fields& fields, const httplib::Request& http) {
  ParsedRequest parsed;
  RewriteRequest& request = parsed.request;
  const std::string* content = field(fields, "content");
  if (content == nullptr) {
    parsed.error = "the field content (the article) is missing";
    return parsed;
  }
  if (const std::string* type = field(fields, "type"); type && !type->empty()) {
    auto format = parse_article_format(lower_ascii(*type));
    if (!format) {
      parsed.error = "type must be text, html or markdown: " + *type;
      return parsed;
    }
    request.format = *format;
  }
  ArticleText article = decode_article(*content, request.format);
  if (article.problem != ArticleText::Problem::kNone) {
    parsed.error = "content: " + article.message;
    return parsed;
  }
  request.article = std::move(article.text);
  request.protect = protected_terms(fields);
  if (const std::string* strength = field(fields, "strength"); strength && !strength->empty()) {
    RouteParse route = parse_strength(*strength);
    if (!route.ok()) {
      parsed.error = route.error;
      return parsed;
    }
    // Strength n travels through n + 2 languages (route.h).
    request.strength = static_cast<int>(route.codes.size()) - 2;
  }
  if (const std::string* route_text = field(fields, "route"); route_text && !route_text->empty()) {
    RouteParse route = parse_route(*route_text);
    if (!route.ok()) {
      parsed.error = route.error;
      return parsed;
    }
    request.route = std::move(route.codes);
  }
  std::string format;
  if (const std::string* given = field(fields, "format")) format = *given;
  if (format.empty() && http.has_param("format")) format = http.get_param_value("format");
  format = lower_ascii(format);
  if (!format.empty() && format != "json" && format != "text") {
    parsed.error = "format must be json or text: " + format;
    return parsed;
  }
  parsed.plain_text = format == "text";
  return parsed;
}

}  // namespace

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  ListenAddress address;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    if (address.host.find(':') != std::string::npos) return std::nullopt;  // IPv6 needs brackets
    port = text.substr(colon + 1);
  }
  int value = -1;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
    return std::nullopt;
  }
  address.port = value;
  return address;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (host.substr(0, 4) != "127.") return false;
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    int value = -1;
    auto [end, error] = std::from_chars(host.data() + start, host.data() + dot, value);
    if (dot == start || error != std::errc() || end != host.data() + dot || value > 255) return false;
    ++parts;
    if (dot == host.size()) break;
    start = dot + 1;
  }
  return parts == 4;
}

bool same_token(std::string_view given, std::string_view expected) {
  // Every byte of the longer text is looked at whatever the contents.
  const std::size_t length = std::max(given.size(), expected.size());
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    difference |= static_cast<unsigned char>(a ^ b);
  }
  return difference == 0 && !expected.empty();
}

int http_status_for_failure(const RewriteFailure& failure) {
  switch (failure.error_code) {
    case -1:     // no answer, or one that could not be read
    case 52001:  // the service timed out
      return 504;
    case 54000:  // nothing to send: the article is empty
      return 400;
    default:     // the service refused: keys, sign, balance, rate, IP, ...
      return 502;
  }
}

HttpApiServer::HttpApiServer(HttpApiOptions options, RewriteRunner runner)
    : options_(std::move(options)), runner_(std::move(runner)), server_(std::make_unique<httplib::Server>()) {
  // Enough threads for every rewrite that may run or wait, and a few more
  // so that a refusal or a health check is answered at once.
  const std::size_t threads = options_.workers + options_.queue_limit + 8;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // An idle kept-alive connection holds a thread; a short wait keeps them
  // free, and keeps shutdown quick.
  server_->set_keep_alive_timeout(1);
  server_->set_read_timeout(30, 0);
  server_->Get("/api/health", [this](const httplib::Request&, httplib::Response& response) {
    std::size_t waiting = 0, running = 0;
    {
      std::lock_guard lock(mutex_);
      waiting = waiting_.size();
      running = running_.size();
    }
    answer_json(response, 200,
                "{\"status\":\"ok\",\"running\":" + std::to_string(running) + ",\"queued\":" +
                    std::to_string(waiting) + ",\"queue_limit\":" + std::to_string(options_.queue_limit) + "}");
  });
  server_->Post("/api/rewrite", [this](const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& read_body) {
    handle_rewrite(request, response, read_body);
  });
}

HttpApiServer::~HttpApiServer() { shutdown(); }

bool HttpApiServer::bind(std::string* error) {
  const ListenAddress& listen = options_.listen;
  port_ = listen.port == 0 ? server_->bind_to_any_port(listen.host)
                           : (server_->bind_to_port(listen.host, listen.port) ? listen.port : -1);
  if (port_ <= 0) {
    *error = "cannot listen on " + listen.host + ":" + std::to_string(listen.port) +
             " (address in use, or not an address of this machine)";
    return false;
  }
  return true;
}

void HttpApiServer::run() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    run_entered_ = true;
  }
  server_->listen_after_bind();
  run_returned_ = true;
}

void HttpApiServer::shutdown() {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  stopping_ = true;
  changed_.notify_all();
  // The waiting ones leave at once (503); the running ones get the grace.
  if (!changed_.wait_for(lock, options_.shutdown_grace, [this] { return running_.empty(); })) {
    for (const CancelToken& token : running_) token.cancel();
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return running_.empty(); });
  }
  const bool entered = run_entered_;
  lock.unlock();
  if (!entered) return;
  // listen_after_bind() may not have begun its loop yet; stop() only works once it has.
  for (int i = 0; i < 500 && !run_returned_; ++i) {
    if (server_->is_running()) {
      server_->stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int HttpApiServer::retry_after_seconds() const {
  // Each short article takes about two requests; the line drains at the
  // account's rate.
  const double rate = options_.requests_per_second > 0 ? options_.requests_per_second : 1;
  const double seconds = static_cast<double>(waiting_.size() + running_.size()) * 2 / rate;
  return static_cast<int>(std::clamp(std::ceil(seconds), 1.0, 600.0));
}

bool HttpApiServer::wait_turn(std::list<CancelToken>::iterator& place, bool& line_full) {
  std::unique_lock lock(mutex_);
  line_full = false;
  if (stopping_) return false;
  const bool free_worker = waiting_.empty() && running_.size() < options_.workers;
  if (!free_worker && waiting_.size() >= options_.queue_limit) {
    line_full = true;
    return false;
  }
  waiting_.emplace_back();
  auto mine = std::prev(waiting_.end());
  changed_.wait(lock, [&] {
    return stopping_ || (waiting_.begin() == mine && running_.size() < options_.workers);
  });
  if (stopping_) {
    waiting_.erase(mine);
    changed_.notify_all();
    return false;
  }
  running_.splice(running_.end(), waiting_, mine);
  place = mine;
  changed_.notify_all();  // the next in line may run too
  return true;
}

void HttpApiServer::leave(std::list<CancelToken>::iterator place) {
  std::lock_guard lock(mutex_);
  running_.erase(place);
  changed_.notify_all();
}

void HttpApiServer::handle_rewrite(const httplib::Request& http, httplib::Response& response,
                                   const httplib::ContentReader& read_body) {
  // A body over the cap is still read (up to a bound) and thrown away, so
  // that a client that writes it whole gets the 413 instead of a reset.
  const std::size_t cap = options_.max_body_bytes;
  const std::size_t drain_bound = 16 * cap;
  const std::string too_large = "the body is over " + std::to_string(cap) + " bytes";
  std::size_t declared = 0;
  if (http.has_header("Content-Length")) {
    const std::string length = http.get_header_value("Content-Length");
    auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), declared);
    if (error != std::errc() || declared > drain_bound) {
      response.set_header("Connection", "close");
      answer_error(response, 413, 0, too_large);
      return;
    }
  }
  const std::string content_type = lower_ascii(http.get_header_value("Content-Type"));
  if (content_type.find("multipart/") != std::string::npos) {
    response.set_header("Connection", "close");
    answer_error(response, 415, 0,
                 "send the fields as application/x-www-form-urlencoded or as application/json");
    return;
  }
  std::string body;
  std::size_t received = 0;
  read_body([&](const char* data, std::size_t length) {
    received += length;
    if (received > cap) {
      body.clear();
      return received <= drain_bound;
    }
    body.append(data, length);
    return true;
  });
  if (received > cap) {
    response.set_header("Connection", "close");
    answer_error(response, 413, 0, too_large);
    return;
  }

  Fields fields;
  const bool json = content_type.find("json") != std::string::npos ||
                    (content_type.empty() && !body.empty() && body.front() == '{');
  if (json) {
    if (!parse_json_fields(body, fields)) {
      answer_error(response, 400, 0, "the body is not a JSON object");
      return;
    }
  } else {
    fields = parse_form(body);
  }

  if (options_.token) {
    std::string given;
    const std::string authorization = http.get_header_value("Authorization");
    if (authorization.size() > 7 && lower_ascii(authorization.substr(0, 7)) == "bearer ") {
      given = authorization.substr(7);
    } else if (const std::string* token = field(fields, "token")) {
      given = *token;
    }
    if (!same_token(given, *options_.token)) {
      response.set_header("WWW-Authenticate", "Bearer");
      answer_error(response, 401, 0, given.empty() ? "a token is required" : "the token is wrong",
                   "send the server's token as \"Authorization: Bearer TOKEN\" or as the field token");
      return;
    }
  }

  ParsedRequest parsed = read_fields(fields, http);
  if (!parsed.error.empty()) {
    answer_error(response, 400, 0, parsed.error);
    return;
  }

  std::list<CancelToken>::iterator place;
  bool line_full = false;
  if (!wait_turn(place, line_full)) {
    if (line_full) {
      int seconds = 1;
      {
        std::lock_guard lock(mutex_);
        seconds = retry_after_seconds();
      }
      response.set_header("Retry-After", std::to_string(seconds));
      answer_error(response, 503, 0, "too many rewrites are waiting", "try again after Retry-After seconds");
    } else {
      answer_error(response, 503, 0, "the server is stopping");
    }
    return;
  }
  const CancelToken cancel = *place;
  RewriteReport report = runner_(parsed.request, cancel);
  leave(place);

  const RewriteOutcome& outcome = report.outcome;
  if (outcome.ok) {
    if (parsed.plain_text) {
      response.status = 200;
      response.set_content(outcome.result, "text/plain; charset=utf-8");
    } else {
      answer_json(response, 200, success_body(report, parsed.request.format));
    }
  } else if (outcome.cancelled || !outcome.failure) {
    answer_error(response, 503, 0, "the server is stopping; the rewrite was cancelled");
  } else {
    const RewriteFailure& failure = *outcome.failure;
    std::string advice = failure.advice;
    if (advice.empty()) advice = gbk_to_utf8(api_error_advice(failure.error_code));
    answer_error(response, http_status_for_failure(failure), failure.error_code, failure.error_msg, advice);
  }
}

}  // namespace yz
