# Sourced by scripts/screenshot.sh after its own shots (DISPLAY, $root and $out are set):
# the deleted e-mails window with records, filtered and not, and the address book
# synchronisation window halfway through. Both are filled by their widget tests, which save
# the pictures when VANTREL_SCREENSHOTS names a folder.
#   addrbook-1-deleted-emails.png, addrbook-2-deleted-emails-filtered.png,
#   addrbook-3-synchronize.png
addrbook_tests="$root/build/tests/ui/test_ui"
if [ -x "$addrbook_tests" ]; then
  VANTREL_SCREENSHOTS="$out" QT_QPA_PLATFORM=xcb "$addrbook_tests" \
    --gtest_filter='TdlgDeletedEmailsTest.KeywordIsFound*:TdlgDeletedEmailsTest.DateRange*:TdlgSynchronizeTest.ShowingStarts*' \
    >"$out/addrbook-shots.log" 2>&1 || echo "screenshot.sh: the address book shots failed (see $out/addrbook-shots.log)" >&2
  for shot in addrbook-1-deleted-emails.png addrbook-2-deleted-emails-filtered.png addrbook-3-synchronize.png; do
    [ -f "$out/$shot" ] && echo "saved $out/$shot"
  done
else
  echo "screenshot.sh: $addrbook_tests is not built (VANTREL_TESTS=ON); no address book shots" >&2
fi
