#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hcl/syntax.h"

namespace platform::hcl {
namespace {

std::string render(const Value& v) {
  if (!v.isKnown()) return std::string("(unknown ") + typeName(v.type()) + ")";
  if (v.isNull()) return "null";
  switch (v.type()) {
    case Type::boolean:
      return v.asBool() ? "true" : "false";
    case Type::number:
      return v.asNumber().text();
    case Type::string:
      return "\"" + v.asString() + "\"";
    case Type::tuple: {
      std::string out = "[";
      for (const Value& e : v.elements()) out += (out.size() > 1 ? ", " : "") + render(e);
      return out + "]";
    }
    case Type::object: {
      std::string out = "{";
      for (const auto& [k, e] : v.attributes()) {
        out += (out.size() > 1 ? ", " : "") + k + " = " + render(e);
      }
      return out + "}";
    }
    case Type::dynamic:
      break;
  }
  return "?";
}

struct Evaluated {
  std::string value;
  std::vector<std::string> problems;
};

// Parses "x = <expr>" and evaluates x.
Evaluated evaluateExpr(const std::string& expr) {
  const ParseResult parsed = parseConfig("x = " + expr + "\n", "test.hcl");
  EXPECT_TRUE(parsed.diagnostics.empty()) << diagnosticsText(parsed.diagnostics);
  if (parsed.body.attributes.empty()) return {};
  Diagnostics diags;
  Evaluated out{render(parsed.body.attributes[0].expr->evaluate(diags)), {}};
  for (const Diagnostic& d : diags) out.problems.push_back(d.text());
  return out;
}

struct Case {
  const char* name;
  std::string expr;
  std::string value;
  std::vector<std::string> problems = {};
};

class EvalTest : public testing::TestWithParam<Case> {};

TEST_P(EvalTest, Evaluates) {
  const Evaluated got = evaluateExpr(GetParam().expr);
  EXPECT_EQ(got.value, GetParam().value);
  EXPECT_EQ(got.problems, GetParam().problems);
}

std::string nameOf(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Values, EvalTest,
    testing::Values(
        Case{"Number", "007", "7"}, Case{"DecimalSumIsExact", "0.1 + 0.2", "0.3"},
        Case{"UnaryBindsTighter", "-46+5", "-41"}, Case{"Precedence", "1 + 2 * 3 - 4 / 2", "5"},
        Case{"DivisionByZeroIsInfinity", "[1/0, -1/0, 5 % 0, -5 % 3]", "[+Inf, -Inf, 5, -2]"},
        Case{"NegativeZero", "[-0, 3 - 3]", "[-0, 0]"},
        Case{"OperandsAreConverted", "[\"2\" < 10, \"true\" && true]", "[true, true]"},
        Case{"EqualityDoesNotConvert", "[1 == \"1\", 1 == 1.0, [1] == [1], null == null]",
             "[false, true, true, true]"},
        Case{"ConditionalUnifiesToString", "true ? 1 : \"a\"", "\"1\""},
        Case{"ConditionalNullTakesOtherType", "false ? null : 2", "2"},
        Case{"LoneInterpolationKeepsItsValue", "[\"${1+2}\", \"${[1]}\", \"${null}\"]",
             "[3, [1], null]"},
        Case{"TemplateJoinsText", "\"a${1+2}b${true}\"", "\"a3btrue\""},
        Case{"StringsAreNormalized", "\"e\\u0301\"", "\"\xC3\xA9\""},
        Case{"StripMarkersAfterEscapes", "\"a\\n  ${~ 1 ~}  b\"", "\"a1b\""},
        Case{"TemplateDirectives",
             "\"%{if 1 > 2}yes%{else}no%{endif} %{for k, v in [\"a\", \"b\"]}${k}${v},%{endfor}\"",
             "\"no 0a,1b,\""},
        Case{"HeredocKeepsBackslashes", "<<EOT\na\\n$${x}\nEOT", "\"a\\n${x}\n\""},
        Case{"HeredocStripMarkerReachesOneLine", "<<EOT\na  \n  \n${~ \"x\"}\nEOT", "\"a  \nx\n\""},
        Case{"FlushHeredocTrimsCommonIndent", "<<-EOT\n    a\n      b\n       \n    c\n  EOT",
             "\"a\n  b\n       \nc\n\""},
        Case{"FlushHeredocInterpolationAtLineStartStopsTrimming", "<<-EOT\n  a\n${1}\n  EOT",
             "\"  a\n1\n\""},
        Case{"ForTuple", "[for x in [1,2]: x*2]", "[2, 4]"},
        Case{"ForWithCondition", "[for i, x in [1,2,3]: i if x > 1]", "[1, 2]"},
        Case{"ForObject", "{for k, v in {a = 1, b = 2}: v => k}", "{1 = \"a\", 2 = \"b\"}"},
        Case{"ForObjectGrouping", "{for x in [1, 2, 3]: (x > 1 ? \"big\" : \"small\") => x...}",
             "{big = [2, 3], small = [1]}"},
        Case{"ObjectKeys", "{a = 1, \"b c\" = 2, (\"d\") = 3, true = 4, a = 5}",
             "{a = 5, b c = 2, d = 3, true = 4}"},
        Case{"Indexing", "[[1, [2, 3]][1][0], {a = {b = 4}}.a.b, {a = 5}[\"a\"], [6, 7].1]",
             "[2, 4, 5, 7]"},
        Case{"Splats", "[[{a = 1}, {a = 2}][*].a, {a = 3}.*.a, null[*]]", "[[1, 2], [3], []]"}),
    nameOf);

const std::string kNeverKnown = "(unknown dynamic)";

INSTANTIATE_TEST_SUITE_P(
    Problems, EvalTest,
    testing::Values(
        Case{"VariableSubjectIsTheRootOnly",
             "foo.bar",
             kNeverKnown,
             {"test.hcl:1,5-8: Variables not allowed; Variables may not be used here."}},
        Case{"FunctionArgumentsAreNotEvaluated",
             "max(1, x)",
             kNeverKnown,
             {"test.hcl:1,5-14: Function calls not allowed; Functions may not be called here."}},
        Case{"InvalidOperand",
             "\"a\" + 1",
             "(unknown number)",
             {"test.hcl:1,5-8: Invalid operand; Unsuitable value for left operand: a number is "
              "required."}},
        Case{"InvalidUnaryOperand",
             "!1",
             "(unknown bool)",
             {"test.hcl:1,6-7: Invalid operand; Unsuitable value for unary operand: bool required, "
              "but have number."}},
        Case{"ZeroDividedByZero",
             "0/0",
             "(unknown number)",
             {"test.hcl:1,5-8: Operation failed; Error during operation: can't divide zero by "
              "zero or infinity by infinity."}},
        Case{"NullOperand",
             "null + 1",
             "(unknown number)",
             {"test.hcl:1,5-13: Operation failed; Error during operation: argument must not be "
              "null."}},
        Case{"DecidingSideDropsTheOther", "true || foo", "true"},
        Case{"NullInTemplate",
             "\"a${null}\"",
             "\"a\"",
             {"test.hcl:1,9-13: Invalid template interpolation value; The expression result is "
              "null. Cannot include a null value in a string template."}},
        Case{"TupleInTemplate",
             "\"a${[1]}\"",
             "\"a\"",
             {"test.hcl:1,9-12: Invalid template interpolation value; Cannot include the given "
              "value in a string template: string required, but have tuple."}},
        Case{"InconsistentConditional",
             "true ? [1] : {a = 1}",
             kNeverKnown,
             {"test.hcl:1,12-25: Inconsistent conditional result types; The true and false "
              "result expressions must have consistent types. The 'true' value is tuple, but "
              "the 'false' value is object."}},
        Case{"NullCondition",
             "null ? 1 : 2",
             "(unknown number)",
             {"test.hcl:1,5-9: Null condition; The condition value is null. Conditions must "
              "either be true or false."}},
        Case{"ConditionNotBool",
             "1 ? 1 : 2",
             "(unknown number)",
             {"test.hcl:1,5-6: Incorrect condition type; The condition expression must be of "
              "type bool."}},
        Case{"OnlyTheChosenBranchReports", "false ? foo : 2", "2"},
        Case{"IndexPastTheEnd",
             "[1][2]",
             kNeverKnown,
             {"test.hcl:1,8-11: Invalid index; The given key does not identify an element in "
              "this collection value: the given index is greater than or equal to the length of "
              "the collection."}},
        Case{"NegativeIndex",
             "[1][-1]",
             kNeverKnown,
             {"test.hcl:1,8-12: Invalid index; The given key does not identify an element in "
              "this collection value: a negative number is not a valid index for a sequence."}},
        Case{"FractionalIndex",
             "[1][1/2]",
             kNeverKnown,
             {"test.hcl:1,8-13: Invalid index; The given key does not identify an element in "
              "this collection value: indexing a sequence requires a whole number, but the given "
              "index has a fractional part."}},
        Case{"MissingAttribute",
             "{a = 1}.b",
             kNeverKnown,
             {"test.hcl:1,12-14: Unsupported attribute; This object does not have an attribute "
              "named \"b\"."}},
        Case{"AttributeOfNumber",
             "1.a",
             kNeverKnown,
             {"test.hcl:1,6-8: Unsupported attribute; Can't access attributes on a "
              "primitive-typed value (number)."}},
        Case{"AmbiguousKey",
             "{a.b = 1}",
             kNeverKnown,
             {"test.hcl:1,6-9: Ambiguous attribute key; If this expression is intended to be a "
              "reference, wrap it in parentheses. If it's instead intended as a literal name "
              "containing periods, wrap it in quotes to create a string literal."}},
        Case{"UnknownForVariable",
             "[for x in [1]: y]",
             "[(unknown dynamic)]",
             {"test.hcl:1,20-21: Unknown variable; There is no variable named \"y\". Did you "
              "mean \"x\"?"}},
        Case{"IterationOverNumber",
             "[for x in 1: x]",
             kNeverKnown,
             {"test.hcl:1,15-16: Iteration over non-iterable value; A value of type number "
              "cannot be used as the collection in a 'for' expression."}},
        Case{"DuplicateForKey",
             "{for x in [1, 1]: x => x}",
             "{1 = 1}",
             {"test.hcl:1,23-24: Duplicate object key; Two different items produced the key "
              "\"1\" in this 'for' expression. If duplicates are expected, use the ellipsis (...) "
              "after the value expression to enable grouping by key."}}),
    nameOf);

TEST(StartRangeTest, PointsWhereAValueProblemIsReported) {
  struct Start {
    std::string expr;
    const char* start;
  };
  for (const Start& s : {
           Start{"12", "test.hcl:1,5-7"},
           Start{"\"abc\"", "test.hcl:1,6-9"},
           Start{"\"\"", "test.hcl:1,7-7"},
           Start{"\"x${a}\"", "test.hcl:1,6-7"},
           Start{"\"${a}\"", "test.hcl:1,5-11"},
           Start{"<<EOT\nhi\nEOT", "test.hcl:2,1-3,1"},
           Start{"-x", "test.hcl:1,5-6"},
           Start{"a + b", "test.hcl:1,5-6"},
           Start{"c ? t : f", "test.hcl:1,5-6"},
           Start{"( 1 )", "test.hcl:1,7-8"},
           Start{"[1]", "test.hcl:1,5-6"},
           Start{"{}", "test.hcl:1,5-6"},
           Start{"[for x in y: x]", "test.hcl:1,5-6"},
           Start{"a.b[0]", "test.hcl:1,5-11"},
           Start{"f(x)", "test.hcl:1,5-7"},
           Start{"a[b]", "test.hcl:1,6-7"},
       }) {
    const ParseResult parsed = parseConfig("x = " + s.expr + "\n", "test.hcl");
    ASSERT_TRUE(parsed.diagnostics.empty()) << s.expr;
    EXPECT_EQ(rangeText(parsed.body.attributes[0].expr->startRange()), s.start) << s.expr;
  }
}

}  // namespace
}  // namespace platform::hcl
