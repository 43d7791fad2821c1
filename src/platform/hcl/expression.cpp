// Construction of the expression nodes, and the evaluation of everything except operators
// and indexing (operation.cpp, index.cpp).
#include "platform/hcl/expression.h"

#include <algorithm>
#include <map>

#include "platform/hcl/convert.h"
#include "platform/text/quote.h"
#include "platform/unicode/unicode.h"

namespace platform::hcl {

namespace {

// `mark` is a `diags.total()` taken before the step being checked. The test is needed because a
// failed evaluation and one that is merely undecided can both return an unknown value; only the
// diagnostics tell them apart.
bool errorsSince(const Diagnostics& diags, std::size_t mark) {
  return diags.errorsSince(mark);
}

// Elements of a tuple or object in iteration order, with their keys (index or name).
template <typename F>
void forEachElement(const Value& collection, F&& f) {
  // Whatever is not a tuple is read as an object, so the caller must first have checked the type
  // with `canIterate` and that the value is neither null nor unknown, as `ForExpr::eval` does.
  if (collection.type() == Type::tuple) {
    const auto& elements = collection.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // A tuple's keys are its zero-based positions as numbers, so the first element of `["x",
      // "y"]` arrives with key 0 and the second with key 1.
      f(Value::number(number::Number::fromInt(static_cast<std::int64_t>(i))), elements[i]);
    }
  } else {
    for (const auto& [name, v] : collection.attributes()) f(Value::string(name), v);
  }
}

// Type::dynamic gives false here although the value may later prove iterable, so callers must deal
// with it before asking.
bool canIterate(Type t) {
  return t == Type::tuple || t == Type::object;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Node heights

void Node::setHeight(std::initializer_list<const Node*> children) {
  // Optional children, such as the missing key or condition of a for expression, come in as null
  // and count for nothing.
  int h = 0;
  for (const Node* c : children) {
    if (c != nullptr) h = std::max(h, c->height());
  }
  // This overwrites the height, while `raiseHeight` only ever increases it. A constructor that
  // used both would have to call this one first. Children of heights 1 and 3 give 4.
  height_ = h + 1;
}

// For nodes whose children sit in a vector: called once per child, it leaves the height one above
// the tallest. Starting from 1, children of heights 2, 1 and 3 take it to 3, 3 and then 4. With no
// children the node keeps height 1.
void Node::raiseHeight(const Node* child) {
  if (child != nullptr) height_ = std::max(height_, child->height() + 1);
}

// ---------------------------------------------------------------------------------------
// Templates

TemplateExpr::TemplateExpr(std::vector<NodePtr> parts, Range range)
    : parts_(std::move(parts)), range_(std::move(range)) {
  // The loop accepts an empty list, but `startRange` reads the first part, so a template must have
  // at least one.
  for (const NodePtr& p : parts_) raiseHeight(p.get());
}

// The check is on the node's class and not on its value: a single part that is a reference or a
// nested template does not count, and neither does an empty list of parts.
bool TemplateExpr::isStringLiteral() const {
  return parts_.size() == 1 && dynamic_cast<const LiteralExpr*>(parts_.front().get()) != nullptr;
}

Value TemplateExpr::eval(const Scope* scope, Diagnostics& diags) const {
  // Taken before any part is evaluated, so that errors from the parts themselves stop the text
  // from growing just as the ones added below do.
  const std::size_t mark = diags.total();
  std::string text;
  bool known = true;
  for (const NodePtr& part : parts_) {
    const Value v = part->eval(scope, diags);
    // A bad part is reported and skipped rather than ending the loop, so one evaluation lists the
    // problems of all the parts.
    if (v.isNull()) {
      addError(diags, "Invalid template interpolation value",
               "The expression result is null. Cannot include a null value in a string template.",
               part->range(), range_);
      continue;
    }
    if (!v.isKnown()) {
      // The result is unknown, but the other parts may still have problems to report.
      known = false;
      continue;
    }
    auto s = convert(v, Type::string);
    if (!s) {
      addError(diags, "Invalid template interpolation value",
               "Cannot include the given value in a string template: " + s.error() + ".",
               part->range(), range_);
      continue;
    }
    // Text stops growing at the first error or unknown, while later parts are still evaluated and
    // checked. For "a${null}b" the null is reported, "b" is not added, and the returned string is
    // "a".
    if (known && !errorsSince(diags, mark)) text += s->asString();
  }
  if (!known) return Value::unknown(Type::string);
  // Normalizing happens once on the joined text, because characters can combine across a boundary
  // between parts: one part ending in "e" and the next starting with a combining acute accent
  // become a single "é".
  return Value::string(unicode::toNFC(text));
}

TemplateWrapExpr::TemplateWrapExpr(NodePtr wrapped, Range range)
    : wrapped_(std::move(wrapped)), range_(std::move(range)) {
  setHeight({wrapped_.get()});
}

TemplateJoinExpr::TemplateJoinExpr(std::unique_ptr<ForExpr> tuple) : tuple_(std::move(tuple)) {
  setHeight({tuple_.get()});
}

// Defined here because the header declares this class while `ForExpr` is still an incomplete type,
// and destroying the unique_ptr needs the full definition. The same goes for the range methods
// below, which call into it.
TemplateJoinExpr::~TemplateJoinExpr() = default;

Range TemplateJoinExpr::range() const {
  return tuple_->range();
}
Range TemplateJoinExpr::startRange() const {
  return tuple_->startRange();
}

Value TemplateJoinExpr::eval(const Scope* scope, Diagnostics& diags) const {
  const Value tuple = tuple_->eval(scope, diags);
  // No diagnostic is added for a result that cannot be joined; the string just becomes unknown.
  // Checking this first also keeps `elements()` below from being called on anything but a known,
  // non-null tuple.
  if (tuple.isNull() || tuple.type() != Type::tuple || !tuple.isKnown()) {
    return Value::unknown(Type::string);
  }
  std::string text;
  for (const Value& v : tuple.elements()) {
    if (v.isNull()) {
      addError(diags, "Invalid template interpolation value",
               "An iteration result is null. Cannot include a null value in a string template.",
               range());
      continue;
    }
    // Returns at once, so the elements after this one are not checked. `TemplateExpr::eval`
    // differs here: it goes on through its remaining parts.
    if (v.type() == Type::dynamic) return Value::unknown(Type::string);
    auto s = convert(v, Type::string);
    if (!s) {
      addError(diags, "Invalid template interpolation value",
               "Cannot include one of the interpolation results into the string template: " +
                   s.error() + ".",
               range());
      continue;
    }
    // Tested after the conversion, so that an unknown whose type is known to be unfit for a string
    // is still reported as an error.
    if (!v.isKnown()) return Value::unknown(Type::string);
    text += s->asString();
  }
  return Value::string(unicode::toNFC(text));
}

// ---------------------------------------------------------------------------------------
// References

ScopeTraversalExpr::ScopeTraversalExpr(std::string root, Range rootRange)
    : root_(std::move(root)), rootRange_(rootRange), range_(std::move(rootRange)) {}

// Only `range_` grows with each step. `rootRange_` stays on the first name, which is where the
// errors about unknown variables point. Steps are not nodes, so they add nothing to the height.
void ScopeTraversalExpr::append(TraversalStep step) {
  range_ = rangeBetween(range_, step.range);
  steps_.push_back(std::move(step));
}

Value ScopeTraversalExpr::eval(const Scope* scope, Diagnostics& diags) const {
  bool anyVariables = false;
  // The walk goes from the innermost scope outwards, so an inner for expression's variable hides
  // an outer one of the same name. Splat scopes leave `hasVariables` false and are passed over.
  for (const Scope* s = scope; s != nullptr; s = s->parent) {
    if (!s->hasVariables) continue;
    anyVariables = true;
    // The value variable is compared before the key variable, so when both have the same name the
    // value wins.
    if (s->valueName == root_) return traverse(s->value, steps_, diags);
    if (!s->keyName.empty() && s->keyName == root_) return traverse(s->key, steps_, diags);
  }
  // Outside every for expression there is nothing to suggest, so the message says that variables
  // as such are not allowed instead of naming one as unknown.
  if (!anyVariables) {
    addError(diags, "Variables not allowed", "Variables may not be used here.", rootRange_);
    return Value::unknown();
  }
  // The names are views of strings held by the for expression nodes, so nothing is copied. They
  // are gathered innermost scope first, and `nameSuggestion` takes the first close match, so a
  // nearby variable is preferred to an outer one.
  std::vector<std::string_view> names;
  for (const Scope* s = scope; s != nullptr; s = s->parent) {
    if (!s->hasVariables) continue;
    if (!s->keyName.empty()) names.push_back(s->keyName);
    names.push_back(s->valueName);
  }
  std::string suggestion = nameSuggestion(root_, names);
  if (!suggestion.empty()) suggestion = " Did you mean " + text::quote(suggestion) + "?";
  addError(diags, "Unknown variable",
           "There is no variable named " + text::quote(root_) + "." + suggestion, rootRange_);
  return Value::unknown();
}

RelativeTraversalExpr::RelativeTraversalExpr(NodePtr source, TraversalStep first)
    : source_(std::move(source)) {
  setHeight({source_.get()});
  // Reads the range through `source_`, since the `source` parameter has been moved from by now.
  // `first` must likewise be read here, before it is moved into the list.
  range_ = rangeBetween(source_->range(), first.range);
  steps_.push_back(std::move(first));
}

void RelativeTraversalExpr::append(TraversalStep step) {
  range_ = rangeBetween(range_, step.range);
  steps_.push_back(std::move(step));
}

Value RelativeTraversalExpr::eval(const Scope* scope, Diagnostics& diags) const {
  return traverse(source_->eval(scope, diags), steps_, diags);
}

FunctionCallExpr::FunctionCallExpr(std::vector<NodePtr> args, Range nameRange, Range openParenRange,
                                   Range closeParenRange)
    : args_(std::move(args)),
      nameRange_(std::move(nameRange)),
      openParenRange_(std::move(openParenRange)),
      closeParenRange_(std::move(closeParenRange)) {
  // The arguments are never evaluated, yet they count towards the height because destroying the
  // node still recurses through them.
  for (const NodePtr& a : args_) raiseHeight(a.get());
}

Value FunctionCallExpr::eval(const Scope*, Diagnostics& diags) const {
  // No functions are ever defined, so the arguments are not even evaluated.
  addError(diags, "Function calls not allowed", "Functions may not be called here.", range());
  return Value::unknown();
}

// ---------------------------------------------------------------------------------------
// Conditionals

ConditionalExpr::ConditionalExpr(NodePtr condition, NodePtr trueResult, NodePtr falseResult,
                                 Range range)
    : condition_(std::move(condition)),
      trueResult_(std::move(trueResult)),
      falseResult_(std::move(falseResult)),
      range_(std::move(range)) {
  setHeight({condition_.get(), trueResult_.get(), falseResult_.get()});
}

namespace {

// A bare `null` has no type of its own. `ConditionalExpr::eval` lets it take the type of the other
// result.
bool isNullOfNoType(const Value& v) {
  return v.isKnown() && v.isNull() && v.type() == Type::dynamic;
}

// The type both results can take: the same type, or string when the other is a number or a
// bool. False when there is none.
bool unify(Type a, Type b, Type* result) {
  if (a == b) {
    *result = a;
    return true;
  }
  // Number and bool each turn into string but not into one another: 1 with "a" gives string, while
  // 1 with true has no common type. `*result` is left untouched in that case.
  const auto toString = [](Type t) { return t == Type::number || t == Type::boolean; };
  if ((a == Type::string && toString(b)) || (b == Type::string && toString(a))) {
    *result = Type::string;
    return true;
  }
  return false;
}

}  // namespace

Value ConditionalExpr::eval(const Scope* scope, Diagnostics& diags) const {
  // Both results are evaluated, because the type of the whole depends on both, but each reports
  // into its own list. Only the chosen side's list reaches `diags` further down, so a problem in
  // the branch not taken stays silent.
  Diagnostics trueDiags;
  Diagnostics falseDiags;
  Value t = trueResult_->eval(scope, trueDiags);
  Value f = falseResult_->eval(scope, falseDiags);

  Type resultType = Type::dynamic;
  // If both are untyped nulls, the result type is dynamic. If one side is dynamic without being
  // such a null, neither branch nor `unify` sets anything and the type also stays dynamic, since
  // nothing can be compared yet.
  if (isNullOfNoType(t)) {
    resultType = f.type();
  } else if (isNullOfNoType(f)) {
    resultType = t.type();
  } else if (t.type() != Type::dynamic && f.type() != Type::dynamic &&
             !unify(t.type(), f.type(), &resultType)) {
    addError(diags, "Inconsistent conditional result types",
             std::string("The true and false result expressions must have consistent types. The "
                         "'true' value is ") +
                 typeName(t.type()) + ", but the 'false' value is " + typeName(f.type()) + ".",
             rangeBetween(trueResult_->range(), falseResult_->range()), range_);
    // Mismatched types end the evaluation before the condition is looked at, so neither its
    // diagnostics nor those of the two results are passed on.
    return Value::unknown();
  }

  const Value c = condition_->eval(scope, diags);
  if (c.isNull()) {
    addError(diags, "Null condition",
             "The condition value is null. Conditions must either be true or false.",
             condition_->range(), range_);
    return Value::unknown(resultType);
  }
  // From here on the result type is already settled, so an undecided condition still yields an
  // unknown of that type, which lets enclosing expressions check it.
  if (!c.isKnown()) return Value::unknown(resultType);
  auto b = convert(c, Type::boolean);
  if (!b) {
    addError(diags, "Incorrect condition type", "The condition expression must be of type bool.",
             condition_->range(), range_);
    return Value::unknown(resultType);
  }

  const bool chooseTrue = b->asBool();
  Diagnostics& chosen = chooseTrue ? trueDiags : falseDiags;
  diags.append(std::move(chosen));
  Value result = chooseTrue ? std::move(t) : std::move(f);
  // For `c ? 1 : "a"` the result type is string, so a chosen 1 is converted here before it is
  // returned. An untyped null chosen beside a typed value also passes through the conversion.
  if (result.type() == resultType) return result;
  auto converted = convert(result, resultType);
  if (!converted) {
    addError(diags, "Inconsistent conditional result types",
             std::string("The ") + (chooseTrue ? "true" : "false") +
                 " result value has the wrong type: " + converted.error() + ".",
             (chooseTrue ? trueResult_ : falseResult_)->range(), range_);
    return Value::unknown(resultType);
  }
  return *converted;
}

// ---------------------------------------------------------------------------------------
// Constructors

ParenthesesExpr::ParenthesesExpr(NodePtr inner, Range range)
    : inner_(std::move(inner)), range_(std::move(range)) {
  setHeight({inner_.get()});
}

IndexExpr::IndexExpr(NodePtr collection, NodePtr key, Range range, Range openRange,
                     Range bracketRange)
    : collection_(std::move(collection)),
      key_(std::move(key)),
      range_(std::move(range)),
      openRange_(std::move(openRange)),
      bracketRange_(std::move(bracketRange)) {
  setHeight({collection_.get(), key_.get()});
}

TupleConsExpr::TupleConsExpr(std::vector<NodePtr> exprs, Range range, Range openRange)
    : exprs_(std::move(exprs)), range_(std::move(range)), openRange_(std::move(openRange)) {
  for (const NodePtr& e : exprs_) raiseHeight(e.get());
}

Value TupleConsExpr::eval(const Scope* scope, Diagnostics& diags) const {
  std::vector<Value> values;
  values.reserve(exprs_.size());
  // Each element is evaluated even after an earlier one failed. A failed element stays in its
  // place as whatever it returned, so the positions of the others do not shift.
  for (const NodePtr& e : exprs_) values.push_back(e->eval(scope, diags));
  return Value::tuple(std::move(values));
}

ObjectConsKeyExpr::ObjectConsKeyExpr(NodePtr wrapped, bool forceNonLiteral)
    : wrapped_(std::move(wrapped)), forceNonLiteral_(forceNonLiteral) {
  setHeight({wrapped_.get()});
}

Value ObjectConsKeyExpr::eval(const Scope* scope, Diagnostics& diags) const {
  // With the flag set, the wrapped expression is evaluated like any other, with none of the name
  // handling below.
  if (!forceNonLiteral_) {
    if (const auto* ref = dynamic_cast<const ScopeTraversalExpr*>(wrapped_.get())) {
      // A bare a.b could mean a reference or a name with a period: make the writer say which.
      if (ref->length() > 1) {
        addError(diags, "Ambiguous attribute key",
                 "If this expression is intended to be a reference, wrap it in parentheses. If "
                 "it's instead intended as a literal name containing periods, wrap it in quotes "
                 "to create a string literal.",
                 range());
        return Value::unknown();
      }
      // The name is taken as written, without looking at the scopes: inside a for expression over
      // `k`, the key in `{ k = 1 }` is the text "k", not the variable's value.
      return Value::string(unicode::toNFC(ref->rootName()));
    }
    if (const auto* lit = dynamic_cast<const LiteralExpr*>(wrapped_.get())) {
      // The keywords true, false and null name themselves here.
      const Value& v = lit->value();
      if (v.isKnown() && v.isNull()) return Value::string("null");
      if (v.isKnown() && v.type() == Type::boolean) {
        return Value::string(v.asBool() ? "true" : "false");
      }
    }
  }
  // Everything else ends up here, number literals and templates included. Turning the result into
  // a string is left to `ObjectConsExpr::eval`.
  return wrapped_->eval(scope, diags);
}

ObjectConsExpr::ObjectConsExpr(std::vector<Item> items, Range range, Range openRange)
    : items_(std::move(items)), range_(std::move(range)), openRange_(std::move(openRange)) {
  for (const Item& i : items_) {
    raiseHeight(i.key.get());
    raiseHeight(i.value.get());
  }
}

Value ObjectConsExpr::eval(const Scope* scope, Diagnostics& diags) const {
  std::map<std::string, Value> attributes;
  // Any key that cannot be had leaves the object's set of names, so the object, unknown.
  bool known = true;
  for (const Item& item : items_) {
    // The mark covers the key alone. An error in the value must not make the key count as failed,
    // as the object's names are still known then.
    const std::size_t keyMark = diags.total();
    const Value key = item.key->eval(scope, diags);
    const bool keyFailed = errorsSince(diags, keyMark);
    // Evaluated before the key is judged, so that problems in the value are reported even when the
    // key is unusable.
    Value value = item.value->eval(scope, diags);
    if (keyFailed) {
      known = false;
      continue;
    }
    if (key.isNull()) {
      addError(diags, "Null value as key", "Can't use a null value as a key.", item.value->range());
      known = false;
      continue;
    }
    auto name = convert(key, Type::string);
    if (!name) {
      addError(diags, "Incorrect key type", "Can't use this value as a key: " + name.error() + ".",
               item.key->range());
      known = false;
      continue;
    }
    // An unknown key is no error: nothing is reported, but the object as a whole becomes unknown.
    if (!name->isKnown()) {
      known = false;
      continue;
    }
    // A repeated key keeps the last value.
    attributes[name->asString()] = std::move(value);
  }
  if (!known) return Value::unknown();
  return Value::object(std::move(attributes));
}

// ---------------------------------------------------------------------------------------
// For expressions

ForExpr::ForExpr(Parts parts) : p_(std::move(parts)) {
  setHeight({p_.collection.get(), p_.keyExpr.get(), p_.valueExpr.get(), p_.condition.get()});
}

Value ForExpr::eval(const Scope* scope, Diagnostics& diags) const {
  const Value collection = p_.collection->eval(scope, diags);
  if (collection.isNull()) {
    addError(diags, "Iteration over null value",
             "A null value cannot be used as the collection in a 'for' expression.",
             p_.collection->range(), p_.range);
    return Value::unknown();
  }
  // This must come before the `canIterate` test, which would reject a value whose type is simply
  // not known yet.
  if (collection.type() == Type::dynamic) return Value::unknown();
  if (!canIterate(collection.type())) {
    addError(diags, "Iteration over non-iterable value",
             std::string("A value of type ") + typeName(collection.type()) +
                 " cannot be used as the collection in a 'for' expression.",
             p_.collection->range(), p_.range);
    return Value::unknown();
  }
  // Comes after the type check, so that an unknown number, which can never be iterated, is still
  // reported as an error.
  if (!collection.isKnown()) return Value::unknown();

  if (p_.condition) {
    // An early check of the condition with unknown names catches a condition of the wrong
    // type once, rather than once per element.
    Scope probe;
    // Chaining to `scope` keeps the variables of outer for expressions visible with their real
    // values; only this expression's own names are unknown.
    probe.parent = scope;
    probe.hasVariables = true;
    probe.keyName = p_.keyVar;
    probe.key = Value::unknown();
    probe.valueName = p_.valueVar;
    probe.value = Value::unknown();
    const std::size_t mark = diags.total();
    const Value result = p_.condition->eval(&probe, diags);
    if (result.isNull()) {
      addError(diags, "Condition is null", "The value of the 'if' clause must not be null.",
               p_.condition->range(), p_.range);
      return Value::unknown();
    }
    auto b = convert(result, Type::boolean);
    if (!b) {
      addError(diags, "Invalid 'for' condition",
               "The 'if' clause value is invalid: " + b.error() + ".", p_.condition->range(),
               p_.range);
      return Value::unknown();
    }
    // Catches errors raised inside the condition, such as a misspelt variable. Without this return
    // the same message would be repeated for every element.
    if (errorsSince(diags, mark)) return Value::unknown();
  }
  return p_.keyExpr ? makeObject(collection, scope, diags) : makeTuple(collection, scope, diags);
}

namespace {

// Whether the element is included: 1 yes, 0 no, -1 not known (the result becomes unknown).
int includeElement(const Node& condition, const Scope& scope, const Range& whole, bool& known,
                   Diagnostics& diags, bool checkUnknownFirst) {
  // `known` is shared by all the elements of one for expression and only ever turns false. Errors
  // found in this function are added only while it is still true, so if the condition is null for
  // two elements, one message appears. Errors from evaluating the condition itself are not held
  // back.
  const Value raw = condition.eval(&scope, diags);
  if (raw.isNull()) {
    if (known) {
      addError(diags, "Invalid 'for' condition", "The value of the 'if' clause must not be null.",
               condition.range(), whole);
    }
    known = false;
    return -1;
  }
  // The caller picks the order. `makeTuple` passes true and accepts any unknown without looking at
  // its type; `makeObject` passes false, so an unknown goes through the conversion first and can
  // be reported as having the wrong type.
  if (checkUnknownFirst && !raw.isKnown()) {
    known = false;
    return -1;
  }
  auto b = convert(raw, Type::boolean);
  if (!b) {
    if (known) {
      addError(diags, "Invalid 'for' condition",
               "The 'if' clause value is invalid: " + b.error() + ".", condition.range(), whole);
    }
    known = false;
    return -1;
  }
  if (!b->isKnown()) {
    known = false;
    return -1;
  }
  return b->asBool() ? 1 : 0;
}

}  // namespace

Scope ForExpr::elementScope(const Scope* parent, Value key, const Value& value) const {
  // `keyName` and `valueName` are views into `p_`, so the scope must not outlive this node. The
  // callers keep each scope only for the one element it describes.
  Scope child;
  child.parent = parent;
  child.hasVariables = true;
  child.keyName = p_.keyVar;
  child.key = std::move(key);
  child.valueName = p_.valueVar;
  child.value = value;
  return child;
}

Value ForExpr::makeObject(const Value& collection, const Scope* scope, Diagnostics& diags) const {
  std::map<std::string, Value> values;
  std::map<std::string, std::vector<Value>> groups;
  bool known = true;
  // Returning from the lambda moves on to the next element rather than leaving the loop, so later
  // elements are still evaluated after `known` has turned false.
  forEachElement(collection, [&](Value k, const Value& v) {
    const Scope child = elementScope(scope, std::move(k), v);
    if (p_.condition) {
      const int include = includeElement(*p_.condition, child, p_.range, known, diags, false);
      // Covers both "no" and "not known". The second has already cleared `known`, so the result
      // becomes unknown and not an object that quietly lacks an entry.
      if (include != 1) return;
    }
    const Value keyRaw = p_.keyExpr->eval(&child, diags);
    if (keyRaw.isNull()) {
      if (known) {
        addError(diags, "Invalid object key",
                 "Key expression in 'for' expression must not produce a null value.",
                 p_.keyExpr->range(), p_.range);
      }
      known = false;
      return;
    }
    if (!keyRaw.isKnown()) {
      known = false;
      return;
    }
    auto key = convert(keyRaw, Type::string);
    if (!key) {
      if (known) {
        addError(diags, "Invalid object key",
                 "The key expression produced an invalid result: " + key.error() + ".",
                 p_.keyExpr->range(), p_.range);
      }
      known = false;
      return;
    }
    // Evaluated before the duplicate check, so problems in the value of a repeated key are
    // reported too.
    Value value = p_.valueExpr->eval(&child, diags);
    const std::string& name = key->asString();
    // For keys a, b, a with values 1, 2, 3, grouping collects a = [1, 3] and b = [2]. Without
    // grouping, the third item is reported as a duplicate and a keeps 1; this differs from an
    // object constructor, where the last value wins.
    if (p_.group) {
      groups[name].push_back(std::move(value));
    } else if (values.contains(name)) {
      addError(diags, "Duplicate object key",
               "Two different items produced the key " + text::quote(name) +
                   " in this 'for' expression. If duplicates are expected, use the ellipsis (...) "
                   "after the value expression to enable grouping by key.",
               p_.keyExpr->range(), p_.range);
    } else {
      values.emplace(name, std::move(value));
    }
  });
  if (!known) return Value::unknown();
  if (p_.group) {
    // When grouping, `values` is still empty and the group names are unique, so each emplace
    // succeeds. Every entry becomes a tuple, even with a single value, in iteration order.
    for (auto& [name, vs] : groups) values.emplace(name, Value::tuple(std::move(vs)));
  }
  return Value::object(std::move(values));
}

Value ForExpr::makeTuple(const Value& collection, const Scope* scope, Diagnostics& diags) const {
  std::vector<Value> values;
  bool known = true;
  forEachElement(collection, [&](Value k, const Value& v) {
    const Scope child = elementScope(scope, std::move(k), v);
    if (p_.condition) {
      const int include = includeElement(*p_.condition, child, p_.range, known, diags, true);
      if (include != 1) return;
    }
    // Unknown, null or failed values are kept as elements and do not clear `known`; only the
    // condition can make the whole tuple unknown.
    values.push_back(p_.valueExpr->eval(&child, diags));
  });
  if (!known) return Value::unknown();
  return Value::tuple(std::move(values));
}

// ---------------------------------------------------------------------------------------
// Splats

Value AnonSymbolExpr::eval(const Scope* scope, Diagnostics&) const {
  for (const Scope* s = scope; s != nullptr; s = s->parent) {
    // Scopes are matched by node identity, not by name, so in nested splats each symbol finds the
    // item of its own splat. With no match, as when evaluated outside its splat, the value is
    // unknown and nothing is reported.
    if (s->symbol == this) return s->symbolValue;
  }
  return Value::unknown();
}

SplatExpr::SplatExpr(NodePtr source, NodePtr each, const AnonSymbolExpr* item, Range range,
                     Range markerRange)
    : source_(std::move(source)),
      each_(std::move(each)),
      item_(item),
      range_(std::move(range)),
      markerRange_(std::move(markerRange)) {
  setHeight({source_.get(), each_.get()});
}

Value SplatExpr::eval(const Scope* scope, Diagnostics& diags) const {
  const std::size_t mark = diags.total();
  Value source = source_->eval(scope, diags);
  // The source's own errors are already recorded; going on could add misleading ones about the
  // unknown it returned.
  if (errorsSince(diags, mark)) return Value::unknown();

  // Anything but a tuple counts as a tuple of itself, and null as an empty tuple.
  const bool upgrade = source.type() != Type::tuple;
  // A null of another type, or of none, gives an empty tuple, but a null that is typed as a tuple
  // is an error.
  if (source.isNull()) {
    if (upgrade) return Value::tuple({});
    addError(diags, "Splat of null value",
             "Splat expressions (with the * symbol) cannot be applied to null sequences.",
             source_->range(), rangeBetween(source_->range(), markerRange_));
    return Value::unknown();
  }
  if (source.type() == Type::dynamic) return Value::unknown();
  bool upgradedUnknown = false;
  if (upgrade) {
    // An unknown could turn out null, and so an empty tuple rather than one element.
    upgradedUnknown = !source.isKnown();
    source = Value::tuple({std::move(source)});
  }
  // Tested after the wrapping, so it concerns a source that was itself an unknown tuple, whose
  // length cannot be told.
  if (!source.isKnown()) return Value::unknown(Type::tuple);

  std::vector<Value> values;
  bool known = true;
  for (const Value& element : source.elements()) {
    Scope child;
    child.parent = scope;
    // `hasVariables` stays false, so this scope is invisible to variable lookup, while names from
    // outer for expressions can still be reached through `parent`.
    child.symbol = item_;
    child.symbolValue = element;
    const std::size_t itemMark = diags.total();
    values.push_back(each_->eval(&child, diags));
    if (errorsSince(diags, itemMark)) known = false;
  }
  // Decided only after the loop, so that applying the steps to the unknown element can still
  // report problems.
  if (upgradedUnknown) return Value::unknown();
  if (!known) return Value::unknown(Type::tuple);
  return Value::tuple(std::move(values));
}

// ---------------------------------------------------------------------------------------
// Suggestions

namespace {

// Comparing code points rather than bytes makes one changed accented letter count as one edit and
// not as two or more.
std::u32string codePoints(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unicode::Decoded d = unicode::decodeUtf8(s, i);
    out.push_back(d.rune);
    i += d.length;
  }
  return out;
}

// Edit distance kept in a single row: before step i, `row[j]` is the cost of turning the first i-1
// code points of `a` into the first j of `b`. For "ab" and "b" the row goes from 0 1 to 1 1 to 2
// 1, so the answer is 1.
std::size_t editDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value must be saved before it is overwritten, because it serves as the diagonal
      // for the next column.
      const std::size_t above = row[j];
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string nameSuggestion(std::string_view given,
                           const std::vector<std::string_view>& candidates) {
  const std::u32string g = codePoints(given);
  for (std::string_view c : candidates) {
    // The first candidate under 3 is returned, not the closest one, so the order of the list
    // matters. The limit does not scale with length: "x" is within reach of "ab", at distance 2.
    if (editDistance(g, codePoints(c)) < 3) return std::string(c);
  }
  return {};
}

}  // namespace platform::hcl
