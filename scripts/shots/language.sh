# Sourced by scripts/screenshot.sh after its own shots (DISPLAY, $root and $out are set): the
# main window, the rules dialog and three pages of the options dialog in German and in
# Russian, as the widget test that checks every translated window saves them when
# VANTREL_SCREENSHOTS names a folder:
#   lang-de-1-main.png, lang-de-2-rules.png, lang-de-3-options-1.png ... (and lang-ru-...)
language_tests="$root/build/tests/ui/test_ui"
if [ -x "$language_tests" ]; then
  VANTREL_SCREENSHOTS="$out" VANTREL_TEST_SOURCE_DIR="$root" QT_QPA_PLATFORM=xcb \
    "$language_tests" --gtest_filter='Languages/TranslatedWindowsTest.*' \
    >"$out/language-shots.log" 2>&1 ||
    echo "screenshot.sh: the language shots failed (see $out/language-shots.log)" >&2
  for shot in "$out"/lang-*.png; do
    [ -f "$shot" ] && echo "saved $shot"
  done
else
  echo "screenshot.sh: $language_tests is not built (VANTREL_TESTS=ON); no language shots" >&2
fi
