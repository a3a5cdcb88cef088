# Sourced by scripts/screenshot.sh after its own shots (DISPLAY, $root and $out are set):
# the rules dialog with a three-condition rule, the rule's properties, and each dialog that
# its links and the quick rule commands open. The widget tests of the rule dialogs fill them
# and save the pictures when VANTREL_SCREENSHOTS names a folder:
#   rules-1-rules.png ... rules-10-add-people.png
rules_tests="$root/build/tests/ui/test_ui"
if [ -x "$rules_tests" ]; then
  VANTREL_SCREENSHOTS="$out" QT_QPA_PLATFORM=xcb "$rules_tests" \
    --gtest_filter='RuleDialogsTest.ThreeCondition*:RuleDialogsTest.Words*:ValueDialogs.*' \
    >"$out/rules-shots.log" 2>&1 || echo "screenshot.sh: the rule dialog shots failed (see $out/rules-shots.log)" >&2
  for shot in "$out"/rules-*.png; do
    [ -f "$shot" ] && echo "saved $shot"
  done
else
  echo "screenshot.sh: $rules_tests is not built (VANTREL_TESTS=ON); no rule dialog shots" >&2
fi
