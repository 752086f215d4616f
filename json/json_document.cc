// The handle itself, parsing and writing, and the typed reads and writes by
// path. Structural edits, copies between documents, sorting and merging live
// in json_operations.cc, json_sort.cc and json_merge.cc.
#include "json/json_document.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "json/document_internal.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "json/member_table.h"

namespace yz {

using docdetail::empty_wide;
using docdetail::gbk_from_units;
using docdetail::guarded;
using docdetail::look_up;
using docdetail::resolve_creating;
using docdetail::units_from_gbk;
using docdetail::units_from_wide;
using docdetail::wide_from_units;

namespace {

// Out-of-range doubles saturate and NaN reads as 0, where a bare cast would
// be undefined.
std::int64_t double_to_int64(double value) {
  // NaN compares false with both bounds below, so it has to be caught first or it would fall
  // through to the cast.
  if (std::isnan(value)) return 0;
  // 2^63 is exact in a double, while INT64_MAX (2^63 - 1) is not; any double at or above it would
  // overflow the cast, so 9.3e18 reads as INT64_MAX.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (value >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  // -2^63 is itself a valid int64, so only values strictly below it saturate; -2^63 goes on to the
  // cast unchanged.
  if (value < -kTwo63) return std::numeric_limits<std::int64_t>::min();
  // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<std::int64_t>(value);
}

// The stop position is written whatever the code, also on success; a text from units_from_gbk or
// units_from_wide holds no zero unit, since both cut there.
int parse_into_root(JsonNode* root, const std::u16string& text, bool decode_escapes, int* error_position) {
  std::int64_t position = 0;
  const int code = parse_into(root, text.data(), static_cast<std::int64_t>(text.size()), decode_escapes, &position);
  if (error_position != nullptr) *error_position = static_cast<int>(position);
  return code;
}

JsonWriteOptions write_options(bool pretty, bool escape, int initial_capacity) {
  JsonWriteOptions options;
  options.pretty = pretty;
  options.escape = escape;
  options.initial_capacity = initial_capacity;
  return options;
}

// nullopt tells a missing node apart from every kind, Null included, so a caller can distinguish
// "absent" from "null".
std::optional<JsonKind> kind_at(JsonNode* root, std::u16string_view path) {
  const JsonNode* node = look_up(root, path);
  if (node == nullptr) return std::nullopt;
  return node->kind;
}

// A Double goes through double_to_int64, so 1.9 reads 1 and 1e30 reads INT64_MAX; strings,
// booleans, null and containers read 0, as does a missing node.
std::int64_t integer_at(JsonNode* root, std::u16string_view path) {
  const JsonNode* node = look_up(root, path);
  if (node == nullptr) return 0;
  if (node->kind == JsonKind::Integer) return node->payload.integer;
  if (node->kind == JsonKind::Double) return double_to_int64(node->payload.number);
  return 0;
}

// An Integer is widened to double, which may round above 2^53: 9007199254740993 reads as
// 9007199254740992.
double double_at(JsonNode* root, std::u16string_view path) {
  const JsonNode* node = look_up(root, path);
  if (node == nullptr) return 0;
  if (node->kind == JsonKind::Double) return node->payload.number;
  if (node->kind == JsonKind::Integer) return static_cast<double>(node->payload.integer);
  return 0;
}

// Only a Boolean node counts: an integer 1 or the string "true" still reads false.
bool boolean_at(JsonNode* root, std::u16string_view path) {
  const JsonNode* node = look_up(root, path);
  return node != nullptr && node->kind == JsonKind::Boolean && node->payload.boolean != 0;
}

// The empty path names the root, which resolves whenever the document has one; checking for at
// least one step makes it report false instead.
bool exists_at(JsonNode* root, std::u16string_view path) {
  if (root == nullptr) return false;
  const std::vector<PathSegment> steps = parse_json_path(path);
  return !steps.empty() && look_up_path(root, steps) != nullptr;
}

// The member names of the object at the path, converted by `convert`; -1
// when the node is no object.
template <typename Name, typename Convert>
int names_at(JsonNode* root, std::u16string_view path, std::vector<Name>& names, Convert convert) {
  const JsonNode* node = look_up(root, path);
  // A missing node or any non-object returns 0 here, before `names` is touched.
  if (node == nullptr || node->kind != JsonKind::Object) return 0;
  const std::int32_t count = child_count(node);
  // Names are gathered in a local vector and moved in only at the end, so a bad_alloc midway
  // (caught by guarded in the callers) leaves the caller's `names` as they were.
  std::vector<Name> found;
  found.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // Members are read by position, so the names come out in member order; `convert` also drops
    // anything from a name's first zero unit on.
    found.push_back(convert(yz::key_of(member_at(node, i))));
  }
  names = std::move(found);
  return count;
}

}  // namespace

// --- the handle ---------------------------------------------------------

JsonDocument::~JsonDocument() { yz::release(root_); }

// Both handles now count toward the root's references; a change through either is seen through the
// other.
JsonDocument::JsonDocument(const JsonDocument& other) noexcept : root_(other.root_) { yz::add_ref(root_); }

JsonDocument& JsonDocument::operator=(const JsonDocument& other) noexcept {
  // Equal roots (self-assignment, two handles on one tree, or both empty) need no change; running
  // release first on a shared root could free it.
  if (root_ != other.root_) {
    // Take the new reference first: other may be a sub-document of this tree.
    yz::add_ref(other.root_);
    yz::release(root_);
    root_ = other.root_;
  }
  return *this;
}

// `other` is left empty, so its destructor gives up nothing and the reference passes over whole.
JsonDocument::JsonDocument(JsonDocument&& other) noexcept : root_(other.root_) { other.root_ = nullptr; }

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  // Without this check a self-move would set root_ to null and then release the only reference,
  // destroying the tree.
  if (this != &other) {
    JsonNode* old = root_;
    root_ = other.root_;
    other.root_ = nullptr;
    // The old root is released last, after both handles already hold their final values.
    yz::release(old);
  }
  return *this;
}

// The private constructor only adopts a reference, so add_ref comes first to give the new handle
// one of its own; the node stays owned by its tree as well.
JsonDocument JsonDocument::sharing(JsonNode* node) noexcept {
  yz::add_ref(node);
  return JsonDocument(node);
}

bool JsonDocument::load(std::optional<std::string_view> text, bool decode_escapes, int* error_code,
                        int* error_position) {
  std::optional<std::u16string> units;
  if (text.has_value()) {
    units =
        guarded(std::optional<std::u16string>(), [&] { return std::optional<std::u16string>(units_from_gbk(*text)); });
    // A conversion that ran out of memory fails here, before load_units is called, so the old root
    // is kept.
    if (!units.has_value()) {
      if (error_code != nullptr) *error_code = kJsonNoMemory;
      return false;
    }
  }
  return load_units(units, decode_escapes, error_code, error_position);
}

bool JsonDocument::load_w(std::optional<std::string_view> utf16, bool decode_escapes, int* error_code,
                          int* error_position) {
  std::optional<std::u16string> units;
  if (utf16.has_value()) {
    units = guarded(std::optional<std::u16string>(),
                    [&] { return std::optional<std::u16string>(units_from_wide(*utf16)); });
    if (!units.has_value()) {
      if (error_code != nullptr) *error_code = kJsonNoMemory;
      return false;
    }
  }
  return load_units(units, decode_escapes, error_code, error_position);
}

bool JsonDocument::load_units(const std::optional<std::u16string>& units, bool decode_escapes, int* error_code,
                              int* error_position) {
  // The fresh object is made before the old root is released, so a failed allocation leaves the
  // document exactly as it was.
  JsonNode* fresh = yz::create_object();
  if (fresh == nullptr) {
    if (error_code != nullptr) *error_code = kJsonNoMemory;
    return false;
  }
  yz::release(root_);
  root_ = fresh;
  // With no text, *error_code is read, not written: a kJsonBadToken left in it by an earlier call
  // makes this return false even though the root was replaced.
  if (!units.has_value()) return error_code == nullptr || *error_code == kJsonOk;
  const int code = parse_into_root(root_, *units, decode_escapes, error_position);
  if (error_code != nullptr) *error_code = code;
  return code == kJsonOk;
}

void JsonDocument::release() noexcept {
  yz::release(root_);
  root_ = nullptr;
}

JsonNodeHandle JsonDocument::root_handle() const noexcept { return reinterpret_cast<JsonNodeHandle>(root_); }

void JsonDocument::attach_root(JsonNodeHandle handle) noexcept {
  // 0 is no node and changes nothing; the new node gains its reference before the old root loses
  // one, so a node inside the current tree survives, as in copy assignment.
  if (handle == 0) return;
  auto* node = reinterpret_cast<JsonNode*>(handle);
  yz::add_ref(node);
  yz::release(root_);
  root_ = node;
}

// --- factories ------------------------------------------------------------
// Each new document gets an allocator of its own: tree allocators are not
// locked, and a separate document may be handed to another thread while
// this one is still in use.

JsonDocument JsonDocument::new_object() const { return JsonDocument(yz::create_object()); }

JsonDocument JsonDocument::new_array() const { return JsonDocument(yz::create_array()); }

JsonDocument JsonDocument::new_null() const { return JsonDocument(yz::create_null()); }

JsonDocument JsonDocument::new_boolean(bool value) const { return JsonDocument(yz::create_boolean(value)); }

JsonDocument JsonDocument::new_string_w(std::string_view utf16) const {
  return JsonDocument(yz::create_string_utf16_bytes(utf16));
}

JsonDocument JsonDocument::new_string(std::string_view text) const {
  // Cut at the first zero byte, as every text form is, before the GBK conversion.
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  return JsonDocument(yz::create_string_gbk(text));
}

JsonDocument JsonDocument::new_double(double value) const { return JsonDocument(yz::create_double(value)); }

JsonDocument JsonDocument::new_integer(std::int64_t value) const { return JsonDocument(yz::create_integer(value)); }

// --- parsing and writing ------------------------------------------------------

bool JsonDocument::parse_w(std::string_view utf16, bool decode_escapes, int* error_code, int* error_position) {
  // Units already laid out in memory as this host reads them (a little-endian
  // host, an aligned buffer) are parsed where they are: a large answer is not
  // copied once more only to be read once.
  if constexpr (std::endian::native == std::endian::little) {
    if (reinterpret_cast<std::uintptr_t>(utf16.data()) % alignof(char16_t) == 0) {
      const std::size_t count = docdetail::wide_units_length(utf16);
      int code = kJsonNoMemory;
      // An empty document first gets an empty object root; if that cannot be made, code stays
      // kJsonNoMemory and the position reported is 0.
      if (root_ == nullptr) root_ = yz::create_object();
      if (root_ != nullptr) {
        std::int64_t position = 0;
        // The parser reads the caller's buffer in place, so it must stay unchanged for the whole
        // call; count stops at the first zero unit.
        code = parse_into(root_, reinterpret_cast<const char16_t*>(utf16.data()), static_cast<std::int64_t>(count),
                          decode_escapes, &position);
        if (error_position != nullptr) *error_position = static_cast<int>(position);
      } else if (error_position != nullptr) {
        *error_position = 0;
      }
      if (error_code != nullptr) *error_code = code;
      return code == kJsonOk;
    }
  }
  // A big-endian host or an odd address takes the copying path; a copy that ran out of memory
  // reaches parse_units as nullopt and reports kJsonNoMemory.
  return parse_units(
      guarded(std::optional<std::u16string>(), [&] { return std::optional<std::u16string>(units_from_wide(utf16)); }),
      decode_escapes, error_code, error_position);
}

bool JsonDocument::parse(std::string_view text, bool decode_escapes, int* error_code, int* error_position) {
  return parse_units(
      guarded(std::optional<std::u16string>(), [&] { return std::optional<std::u16string>(units_from_gbk(text)); }),
      decode_escapes, error_code, error_position);
}

bool JsonDocument::parse_units(const std::optional<std::u16string>& units, bool decode_escapes, int* error_code,
                               int* error_position) {
  int code = kJsonNoMemory;
  // Unlike load, an existing root is kept and parsed into; an empty document gains an object root
  // here even when the text could not be converted.
  if (root_ == nullptr) root_ = yz::create_object();
  if (root_ != nullptr && units.has_value()) {
    code = parse_into_root(root_, *units, decode_escapes, error_position);
  } else if (error_position != nullptr) {
    *error_position = 0;
  }
  if (error_code != nullptr) *error_code = code;
  return code == kJsonOk;
}

ByteBuffer JsonDocument::to_utf16(std::string_view path_utf16, bool pretty, bool escape, int initial_capacity) const {
  // The path is read in the same encoding as the result; a missing node or any exception gives the
  // buffer holding only the zero unit, never a zero-length one.
  return guarded(empty_wide(), [&] {
    const JsonNode* node = look_up(root_, units_from_wide(path_utf16));
    if (node == nullptr) return empty_wide();
    return wide_from_units(write_json(node, write_options(pretty, escape, initial_capacity)));
  });
}

std::string JsonDocument::to_text(std::string_view path, bool pretty, bool escape, int initial_capacity) const {
  return guarded(std::string(), [&] {
    // The GBK form gives an empty string for a missing node or on any exception.
    const JsonNode* node = look_up(root_, units_from_gbk(path));
    if (node == nullptr) return std::string();
    return write_json_gbk(node, write_options(pretty, escape, initial_capacity));
  });
}

// --- kinds, parents, sizes ----------------------------------------------------

std::optional<JsonKind> JsonDocument::kind_of(std::string_view path) const {
  return guarded(std::optional<JsonKind>(), [&] { return kind_at(root_, units_from_gbk(path)); });
}

std::optional<JsonKind> JsonDocument::kind_of_w(std::string_view path_utf16) const {
  return guarded(std::optional<JsonKind>(), [&] { return kind_at(root_, units_from_wide(path_utf16)); });
}

JsonDocument JsonDocument::parent_document(std::string_view path) const {
  return guarded(JsonDocument(), [&] {
    // A missing node passes null, and so does the root, whose parent is null; sharing then returns
    // an empty document.
    JsonNode* node = look_up(root_, units_from_gbk(path));
    return sharing(node ? node->parent : nullptr);
  });
}

JsonDocument JsonDocument::parent_document_w(std::string_view path_utf16) const {
  return guarded(JsonDocument(), [&] {
    JsonNode* node = look_up(root_, units_from_wide(path_utf16));
    return sharing(node ? node->parent : nullptr);
  });
}

int JsonDocument::array_size(std::string_view path) const {
  // A missing path passes null to child_count; scalars and missing nodes both give 0 here.
  return guarded(0, [&] { return static_cast<int>(child_count(look_up(root_, units_from_gbk(path)))); });
}

int JsonDocument::array_size_w(std::string_view path_utf16) const {
  return guarded(0, [&] { return static_cast<int>(child_count(look_up(root_, units_from_wide(path_utf16)))); });
}

// --- typed writes ---------------------------------------------------------------

bool JsonDocument::set_text(std::string_view path, std::string_view value) {
  return guarded(false, [&] {
    // The value is converted before the path is resolved, so a conversion that runs out of memory
    // throws before any missing steps are created.
    const std::u16string units = units_from_gbk(value);
    return yz::set_string(resolve_creating(root_, units_from_gbk(path)), units);
  });
}

bool JsonDocument::set_text_w(std::string_view path_utf16, std::string_view value_utf16) {
  return guarded(false, [&] {
    const std::u16string units = units_from_wide(value_utf16);
    return yz::set_string(resolve_creating(root_, units_from_wide(path_utf16)), units);
  });
}

bool JsonDocument::set_null_w(std::string_view path_utf16) {
  // Resolving with creation builds the containers along a new path; on an empty document
  // resolve_creating gives null and the write fails.
  return guarded(false, [&] { return yz::set_null(resolve_creating(root_, units_from_wide(path_utf16))); });
}

bool JsonDocument::set_null(std::string_view path) {
  return guarded(false, [&] { return yz::set_null(resolve_creating(root_, units_from_gbk(path))); });
}

bool JsonDocument::set_boolean_w(std::string_view path_utf16, bool value) {
  return guarded(false, [&] { return yz::set_boolean(resolve_creating(root_, units_from_wide(path_utf16)), value); });
}

bool JsonDocument::set_boolean(std::string_view path, bool value) {
  return guarded(false, [&] { return yz::set_boolean(resolve_creating(root_, units_from_gbk(path)), value); });
}

bool JsonDocument::set_double_w(std::string_view path_utf16, double value) {
  return guarded(false, [&] { return yz::set_double(resolve_creating(root_, units_from_wide(path_utf16)), value); });
}

bool JsonDocument::set_double(std::string_view path, double value) {
  return guarded(false, [&] { return yz::set_double(resolve_creating(root_, units_from_gbk(path)), value); });
}

bool JsonDocument::set_integer_w(std::string_view path_utf16, std::int64_t value) {
  return guarded(false, [&] { return yz::set_integer(resolve_creating(root_, units_from_wide(path_utf16)), value); });
}

bool JsonDocument::set_integer(std::string_view path, std::int64_t value) {
  return guarded(false, [&] { return yz::set_integer(resolve_creating(root_, units_from_gbk(path)), value); });
}

// --- typed reads ------------------------------------------------------------------

std::string JsonDocument::get_literal(std::string_view path) const {
  // The converted literal is cut at its first zero unit; a missing node or a non-scalar gives the
  // empty string.
  return guarded(std::string(), [&] { return gbk_from_units(literal_of(look_up(root_, units_from_gbk(path)))); });
}

ByteBuffer JsonDocument::get_literal_w(std::string_view path_utf16) const {
  // The wide literal always ends in one zero unit; a failure gives only that unit.
  return guarded(empty_wide(),
                 [&] { return wide_from_units(literal_of(look_up(root_, units_from_wide(path_utf16)))); });
}

std::string JsonDocument::get_text(std::string_view path) const {
  // string_of reads strings only, so a number at the path gives "" rather than its digits.
  return guarded(std::string(), [&] { return gbk_from_units(string_of(look_up(root_, units_from_gbk(path)))); });
}

ByteBuffer JsonDocument::get_text_w(std::string_view path_utf16) const {
  return guarded(empty_wide(), [&] { return wide_from_units(string_of(look_up(root_, units_from_wide(path_utf16)))); });
}

bool JsonDocument::get_boolean_w(std::string_view path_utf16) const {
  return guarded(false, [&] { return boolean_at(root_, units_from_wide(path_utf16)); });
}

bool JsonDocument::get_boolean(std::string_view path) const {
  return guarded(false, [&] { return boolean_at(root_, units_from_gbk(path)); });
}

double JsonDocument::get_double_w(std::string_view path_utf16) const {
  // Each wide read differs from its text twin only in how the path is decoded; both share
  // double_at and its conversions.
  return guarded(0.0, [&] { return double_at(root_, units_from_wide(path_utf16)); });
}

double JsonDocument::get_double(std::string_view path) const {
  return guarded(0.0, [&] { return double_at(root_, units_from_gbk(path)); });
}

std::int64_t JsonDocument::get_integer_w(std::string_view path_utf16) const {
  return guarded(std::int64_t{0}, [&] { return integer_at(root_, units_from_wide(path_utf16)); });
}

std::int64_t JsonDocument::get_integer(std::string_view path) const {
  return guarded(std::int64_t{0}, [&] { return integer_at(root_, units_from_gbk(path)); });
}

int JsonDocument::member_names_w(std::string_view path_utf16, std::vector<ByteBuffer>& names) const {
  // wide_from_units gives each name its own trailing zero unit; a non-object keeps the caller's
  // vector and returns 0.
  return guarded(0, [&] { return names_at(root_, units_from_wide(path_utf16), names, wide_from_units); });
}

int JsonDocument::member_names(std::string_view path, std::vector<std::string>& names) const {
  return guarded(0, [&] { return names_at(root_, units_from_gbk(path), names, gbk_from_units); });
}

// --- existence and keys ---------------------------------------------------------------

ByteBuffer JsonDocument::key_of_w(std::string_view path_utf16) const {
  return guarded(empty_wide(),
                 [&] { return wide_from_units(yz::key_of(look_up(root_, units_from_wide(path_utf16)))); });
}

std::string JsonDocument::key_of(std::string_view path) const {
  // The stored name is converted to GBK and cut at its first zero unit.
  return guarded(std::string(), [&] { return gbk_from_units(yz::key_of(look_up(root_, units_from_gbk(path)))); });
}

bool JsonDocument::exists_w(std::string_view path_utf16) const {
  // Existence follows exists_at, so an empty path is false here even when the document has a root.
  return guarded(false, [&] { return exists_at(root_, units_from_wide(path_utf16)); });
}

bool JsonDocument::exists(std::string_view path) const {
  return guarded(false, [&] { return exists_at(root_, units_from_gbk(path)); });
}

}  // namespace yz
