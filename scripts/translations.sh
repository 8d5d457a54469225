#!/bin/sh
# vantrel's own lines and their catalogues in po/.
#   translations.sh update      extracts every marked text of cli/,
#                               reader/ and language/ and
#                               merges them into each po/LANG.po, in the
#                               order of their English: new texts come in
#                               untranslated, texts no longer used go
#   translations.sh check DIR   fails, naming them, when a text vantrel
#                               writes has no translation in a catalogue
#                               (or only a fuzzy one), or a translation's
#                               printf directives differ from its text's;
#                               the template is made in DIR
# Texts are marked _("...") where they are used and N_("...") where they
# are only listed; a comment starting TRANSLATORS: above one is kept for
# the translators.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}

extract() {
  (cd "$root" && xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ \
    --keyword=ngettext:1,2 --add-comments=TRANSLATORS --msgid-bugs-address=none --no-location \
    --sort-output --output="$1" $(find cli language reader -name '*.cpp' -o -name '*.h' | LC_ALL=C sort))
}

case "$mode" in
  update)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    extract "$work/vantrel.pot"
    for po in "$root"/po/*.po; do
      # The template's date and address stay out, so an update changes no
      # more than the texts.
      msgmerge --quiet --no-fuzzy-matching --no-location --sort-output "$po" "$work/vantrel.pot" |
        msgattrib --no-obsolete | grep -v -e '^"POT-Creation-Date: ' -e '^"Report-Msgid-Bugs-To: ' \
        >"$work/merged.po"
      cp "$work/merged.po" "$po"
    done
    ;;
  check)
    work=$2
    mkdir -p "$work"
    extract "$work/vantrel.pot"
    status=0
    for po in "$root"/po/*.po; do
      msgfmt --check --output-file=/dev/null "$po" || status=1
      # Every text of the template must have a translation that is not fuzzy.
      msgcmp "$po" "$work/vantrel.pot" || status=1
    done
    [ $status -eq 0 ] && echo "every text vantrel writes is translated in $(ls "$root"/po/*.po | wc -l) catalogue(s)"
    exit $status
    ;;
  *)
    echo "usage: translations.sh update | check DIR" >&2
    exit 2
    ;;
esac
