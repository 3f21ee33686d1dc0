// Locale names: the table of spellings that mean one locale, and the
// language, character set, UTF and Japanese tests built on it.
#include <string.h>

#include "guBase.h"
#include "guString.h"

namespace {

// Resolves locale spellings through one constant table, and answers the public questions on a
// locale from the canonical name found there. canonicalLocale walks the table; the equality,
// language code and character set functions call it, the UTF test works on the character set
// result, and the Japanese test asks for equality with fixed canonical names. A spelling the table
// lacks is unknown, and no part of it is parsed as a fallback. The table is never written, so the
// calls share no changing state and need no order among themselves.
struct LocaleAlias {
    // Compared byte for byte, so case and punctuation count: "ja_JP.EUC" and "ja_JP.ujis" each
    // need a row of their own. An empty alias marks the end of the table, so no real row may have
    // one.
    const char *alias;
    // Apart from "C", the form is language, '_', country, '.', character set. guGetLanguageId cuts
    // at the '_' and guGetLanguageCharset reads after the '.', so a new row must keep this form or
    // be handled there as "C" is.
    const char *canonical;
};

// Grouped by canonical name.  No alias names two canonical names and no
// canonical name is another one's alias, so the first match is the only
// one.  "en_US.UTF-8" stands twice and "sk_sK.iso88592" keeps its old
// spelling: both came that way from the X11 alias files this table follows.
const LocaleAlias locale_alias[] = {
    /* C */
    {"POSIX", "C"}, {"POSIX-UTF2", "C"}, {"C_C.C", "C"}, {"C.en", "C"},
    {"English_United-States.437", "C"},
    /* en_US.ISO8859-1 */
    {"C.iso88591", "en_US.ISO8859-1"}, {"Cextend", "en_US.ISO8859-1"},
    {"Cextend.en", "en_US.ISO8859-1"}, {"en", "en_US.ISO8859-1"}, {"en_US", "en_US.ISO8859-1"},
    {"en_US.88591", "en_US.ISO8859-1"}, {"en_US.88591.en", "en_US.ISO8859-1"},
    {"en_US.iso88591", "en_US.ISO8859-1"}, {"en_US.ISO_8859-1", "en_US.ISO8859-1"},
    {"english_us.8859", "en_US.ISO8859-1"}, {"english_us.ascii", "en_US.ISO8859-1"},
    {"american.iso88591", "en_US.ISO8859-1"}, {"iso_8859_1", "en_US.ISO8859-1"},
    {"ISO8859-1", "en_US.ISO8859-1"}, {"ISO-8859-1", "en_US.ISO8859-1"},
    /* en_US.ISO8859-15 */
    {"C.iso885915", "en_US.ISO8859-15"}, {"en_US.885915", "en_US.ISO8859-15"},
    {"en_US.885915.en", "en_US.ISO8859-15"}, {"en_US.iso885915", "en_US.ISO8859-15"},
    {"en_US.ISO_8859-15", "en_US.ISO8859-15"}, {"american.iso885915", "en_US.ISO8859-15"},
    {"iso_8859_15", "en_US.ISO8859-15"}, {"ISO8859-15", "en_US.ISO8859-15"},
    {"ISO-8859-15", "en_US.ISO8859-15"},
    /* ar_AA.ISO8859-6 */
    {"ar", "ar_AA.ISO8859-6"}, {"ar_AA", "ar_AA.ISO8859-6"}, {"arabic.iso88596", "ar_AA.ISO8859-6"},
    /* ar_SA.ISO8859-6 */
    {"ar_SA.iso88596", "ar_SA.ISO8859-6"},
    /* bg_BG.ISO8859-5 */
    {"bg", "bg_BG.ISO8859-5"}, {"bg_BG", "bg_BG.ISO8859-5"}, {"bg_BG.iso88595", "bg_BG.ISO8859-5"},
    {"bulgarian", "bg_BG.ISO8859-5"},
    /* cs_CZ.ISO8859-2 */
    {"cs", "cs_CZ.ISO8859-2"}, {"cs_CS", "cs_CZ.ISO8859-2"}, {"cs_CS.ISO8859-2", "cs_CZ.ISO8859-2"},
    {"cs_CZ", "cs_CZ.ISO8859-2"}, {"cs_CZ.iso88592", "cs_CZ.ISO8859-2"},
    {"czech", "cs_CZ.ISO8859-2"},
    /* cz_CZ.ISO8859-2 */
    {"cz", "cz_CZ.ISO8859-2"}, {"cz_CZ", "cz_CZ.ISO8859-2"},
    /* da_DK.ISO8859-1 */
    {"da", "da_DK.ISO8859-1"}, {"da_DK", "da_DK.ISO8859-1"}, {"da_DK.88591", "da_DK.ISO8859-1"},
    {"da_DK.88591.en", "da_DK.ISO8859-1"}, {"da_DK.iso88591", "da_DK.ISO8859-1"},
    {"da_DK.ISO_8859-1", "da_DK.ISO8859-1"}, {"danish.iso88591", "da_DK.ISO8859-1"},
    /* da_DK.ISO8859-15 */
    {"da_DK.885915", "da_DK.ISO8859-15"}, {"da_DK.885915.en", "da_DK.ISO8859-15"},
    {"da_DK.iso885915", "da_DK.ISO8859-15"}, {"da_DK.ISO_8859-15", "da_DK.ISO8859-15"},
    {"danish.iso885915", "da_DK.ISO8859-15"},
    /* de_DE.ISO8859-1 */
    {"de", "de_DE.ISO8859-1"}, {"de_DE", "de_DE.ISO8859-1"}, {"de_DE.88591", "de_DE.ISO8859-1"},
    {"de_DE.88591.en", "de_DE.ISO8859-1"}, {"de_DE.iso88591", "de_DE.ISO8859-1"},
    {"de_DE.ISO_8859-1", "de_DE.ISO8859-1"}, {"GER_DE.8859", "de_DE.ISO8859-1"},
    {"GER_DE.8859.in", "de_DE.ISO8859-1"}, {"german_germany.8859", "de_DE.ISO8859-1"},
    /* de_AT.ISO8859-1 */
    {"de_AT", "de_AT.ISO8859-1"}, {"de_AT.ISO_8859-1", "de_AT.ISO8859-1"},
    /* de_AT.ISO8859-15 */
    {"de_AT.ISO_8859-15", "de_AT.ISO8859-15"},
    /* de_CH.ISO8859-1 */
    {"de_CH", "de_CH.ISO8859-1"}, {"de_CH.ISO_8859-1", "de_CH.ISO8859-1"},
    {"german.iso88591", "de_CH.ISO8859-1"},
    /* de_CH.ISO8859-15 */
    {"de_CH.ISO_8859-15", "de_CH.ISO8859-15"}, {"german.iso885915", "de_CH.ISO8859-15"},
    /* de_DE.ISO8859-15 */
    {"de_DE.885915", "de_DE.ISO8859-15"}, {"de_DE.885915.en", "de_DE.ISO8859-15"},
    {"de_DE.iso885915", "de_DE.ISO8859-15"}, {"de_DE.ISO_8859-15", "de_DE.ISO8859-15"},
    /* ee_EE.ISO8859-4 */
    {"ee", "ee_EE.ISO8859-4"},
    /* el_GR.ISO8859-7 */
    {"el", "el_GR.ISO8859-7"}, {"el_GR", "el_GR.ISO8859-7"}, {"el_GR.iso88597", "el_GR.ISO8859-7"},
    {"greek.iso88597", "el_GR.ISO8859-7"},
    /* en_AU.ISO8859-1 */
    {"en_AU", "en_AU.ISO8859-1"}, {"en_AU.ISO_8859-1", "en_AU.ISO8859-1"},
    /* en_AU.ISO8859-15 */
    {"en_AU.ISO_8859-15", "en_AU.ISO8859-15"},
    /* en_CA.ISO8859-1 */
    {"en_CA", "en_CA.ISO8859-1"}, {"en_CA.ISO_8859-1", "en_CA.ISO8859-1"},
    /* en_CA.ISO8859-15 */
    {"en_CA.ISO_8859-15", "en_CA.ISO8859-15"},
    /* en_GB.ISO8859-1 */
    {"en_GB", "en_GB.ISO8859-1"}, {"en_GB.88591", "en_GB.ISO8859-1"},
    {"en_GB.88591.en", "en_GB.ISO8859-1"}, {"en_GB.iso88591", "en_GB.ISO8859-1"},
    {"en_GB.ISO_8859-1", "en_GB.ISO8859-1"}, {"en_UK", "en_GB.ISO8859-1"},
    {"ENG_GB.8859", "en_GB.ISO8859-1"}, {"ENG_GB.8859.in", "en_GB.ISO8859-1"},
    {"english_uk.8859", "en_GB.ISO8859-1"},
    /* en_GB.ISO8859-15 */
    {"en_GB.885915", "en_GB.ISO8859-15"}, {"en_GB.885915.en", "en_GB.ISO8859-15"},
    {"en_GB.iso885915", "en_GB.ISO8859-15"}, {"en_GB.ISO_8859-15", "en_GB.ISO8859-15"},
    /* en_IE.ISO8859-1 */
    {"en_IE", "en_IE.ISO8859-1"},
    /* en_NZ.ISO8859-1 */
    {"en_NZ", "en_NZ.ISO8859-1"},
    /* en_US.utf */
    {"en_US.UTF-8", "en_US.utf"}, {"en_US.UTF-8", "en_US.utf"}, {"univ.utf8", "en_US.utf"},
    {"universal.utf8@ucs4", "en_US.utf"},
    /* es_ES.ISO8859-1 */
    {"es", "es_ES.ISO8859-1"}, {"es_ES", "es_ES.ISO8859-1"}, {"es_ES.88591", "es_ES.ISO8859-1"},
    {"es_ES.88591.en", "es_ES.ISO8859-1"}, {"es_ES.iso88591", "es_ES.ISO8859-1"},
    {"es_ES.ISO_8859-1", "es_ES.ISO8859-1"}, {"spanish_spain.8859", "es_ES.ISO8859-1"},
    {"spanish.iso88591", "es_ES.ISO8859-1"},
    /* es_AR.ISO8859-1 */
    {"es_AR", "es_AR.ISO8859-1"},
    /* es_BO.ISO8859-1 */
    {"es_BO", "es_BO.ISO8859-1"},
    /* es_CL.ISO8859-1 */
    {"es_CL", "es_CL.ISO8859-1"},
    /* es_CO.ISO8859-1 */
    {"es_CO", "es_CO.ISO8859-1"},
    /* es_CR.ISO8859-1 */
    {"es_CR", "es_CR.ISO8859-1"},
    /* es_EC.ISO8859-1 */
    {"es_EC", "es_EC.ISO8859-1"},
    /* es_ES.ISO8859-15 */
    {"es_ES.885915", "es_ES.ISO8859-15"}, {"es_ES.885915.en", "es_ES.ISO8859-15"},
    {"es_ES.iso885915", "es_ES.ISO8859-15"}, {"es_ES.ISO_8859-15", "es_ES.ISO8859-15"},
    {"spanish.iso885915", "es_ES.ISO8859-15"},
    /* es_GT.ISO8859-1 */
    {"es_GT", "es_GT.ISO8859-1"},
    /* es_MX.ISO8859-1 */
    {"es_MX", "es_MX.ISO8859-1"},
    /* es_NI.ISO8859-1 */
    {"es_NI", "es_NI.ISO8859-1"},
    /* es_PA.ISO8859-1 */
    {"es_PA", "es_PA.ISO8859-1"},
    /* es_PE.ISO8859-1 */
    {"es_PE", "es_PE.ISO8859-1"},
    /* es_PY.ISO8859-1 */
    {"es_PY", "es_PY.ISO8859-1"},
    /* es_SV.ISO8859-1 */
    {"es_SV", "es_SV.ISO8859-1"},
    /* es_UY.ISO8859-1 */
    {"es_UY", "es_UY.ISO8859-1"},
    /* es_VE.ISO8859-1 */
    {"es_VE", "es_VE.ISO8859-1"},
    /* et_EE.ISO8859-4 */
    {"et", "et_EE.ISO8859-4"}, {"et_EE", "et_EE.ISO8859-4"},
    /* fi_FI.ISO8859-1 */
    {"fi", "fi_FI.ISO8859-1"}, {"fi_FI", "fi_FI.ISO8859-1"}, {"fi_FI.88591", "fi_FI.ISO8859-1"},
    {"fi_FI.88591.en", "fi_FI.ISO8859-1"}, {"fi_FI.iso88591", "fi_FI.ISO8859-1"},
    {"fi_FI.ISO_8859-1", "fi_FI.ISO8859-1"}, {"finnish.iso88591", "fi_FI.ISO8859-1"},
    /* fi_FI.ISO8859-15 */
    {"fi_FI.885915", "fi_FI.ISO8859-15"}, {"fi_FI.885915.en", "fi_FI.ISO8859-15"},
    {"fi_FI.iso885915", "fi_FI.ISO8859-15"}, {"fi_FI.ISO_8859-15", "fi_FI.ISO8859-15"},
    {"finnish.iso885915", "fi_FI.ISO8859-15"},
    /* fr_FR.ISO8859-1 */
    {"fr", "fr_FR.ISO8859-1"}, {"fr_FR", "fr_FR.ISO8859-1"}, {"fr_FR.88591", "fr_FR.ISO8859-1"},
    {"fr_FR.88591.en", "fr_FR.ISO8859-1"}, {"fr_FR.iso88591", "fr_FR.ISO8859-1"},
    {"fr_FR.ISO_8859-1", "fr_FR.ISO8859-1"}, {"FRE_FR.8859", "fr_FR.ISO8859-1"},
    {"FRE_FR.8859.in", "fr_FR.ISO8859-1"}, {"french_france.8859", "fr_FR.ISO8859-1"},
    /* fr_BE.ISO8859-1 */
    {"fr_BE", "fr_BE.ISO8859-1"}, {"fr_BE.88591", "fr_BE.ISO8859-1"},
    {"fr_BE.88591.en", "fr_BE.ISO8859-1"}, {"fr_BE.ISO_8859-1", "fr_BE.ISO8859-1"},
    /* fr_BE.ISO8859-15 */
    {"fr_BE.885915", "fr_BE.ISO8859-15"}, {"fr_BE.885915.en", "fr_BE.ISO8859-15"},
    {"fr_BE.ISO_8859-15", "fr_BE.ISO8859-15"},
    /* fr_CA.ISO8859-1 */
    {"fr_CA", "fr_CA.ISO8859-1"}, {"fr_CA.88591", "fr_CA.ISO8859-1"},
    {"fr_CA.88591.en", "fr_CA.ISO8859-1"}, {"fr_CA.iso88591", "fr_CA.ISO8859-1"},
    {"fr_CA.ISO_8859-1", "fr_CA.ISO8859-1"}, {"c-french.iso88591", "fr_CA.ISO8859-1"},
    /* fr_CA.ISO8859-15 */
    {"fr_CA.885915", "fr_CA.ISO8859-15"}, {"fr_CA.885915.en", "fr_CA.ISO8859-15"},
    {"fr_CA.iso885915", "fr_CA.ISO8859-15"}, {"fr_CA.ISO_8859-15", "fr_CA.ISO8859-15"},
    {"c-french.iso885915", "fr_CA.ISO8859-15"},
    /* fr_CH.ISO8859-1 */
    {"fr_CH", "fr_CH.ISO8859-1"}, {"fr_CH.88591", "fr_CH.ISO8859-1"},
    {"fr_CH.88591.en", "fr_CH.ISO8859-1"}, {"fr_CH.ISO_8859-1", "fr_CH.ISO8859-1"},
    {"french.iso88591", "fr_CH.ISO8859-1"},
    /* fr_CH.ISO8859-15 */
    {"fr_CH.885915", "fr_CH.ISO8859-15"}, {"fr_CH.885915.en", "fr_CH.ISO8859-15"},
    {"fr_CH.ISO_8859-15", "fr_CH.ISO8859-15"}, {"french.iso885915", "fr_CH.ISO8859-15"},
    /* fr_FR.ISO8859-15 */
    {"fr_FR.885915", "fr_FR.ISO8859-15"}, {"fr_FR.885915.en", "fr_FR.ISO8859-15"},
    {"fr_FR.iso885915", "fr_FR.ISO8859-15"}, {"fr_FR.ISO_8859-15", "fr_FR.ISO8859-15"},
    /* hr_HR.ISO8859-2 */
    {"hr", "hr_HR.ISO8859-2"}, {"hr_HR", "hr_HR.ISO8859-2"}, {"hr_HR.iso88592", "hr_HR.ISO8859-2"},
    {"hr_HR.ISO_8859-2", "hr_HR.ISO8859-2"}, {"croatian", "hr_HR.ISO8859-2"},
    /* hu_HU.ISO8859-2 */
    {"hu", "hu_HU.ISO8859-2"}, {"hu_HU", "hu_HU.ISO8859-2"}, {"hu_HU.iso88592", "hu_HU.ISO8859-2"},
    {"hungarian", "hu_HU.ISO8859-2"},
    /* is_IS.ISO8859-1 */
    {"is", "is_IS.ISO8859-1"}, {"is_IS", "is_IS.ISO8859-1"}, {"is_IS.iso88591", "is_IS.ISO8859-1"},
    {"is_IS.ISO_8859-1", "is_IS.ISO8859-1"}, {"icelandic.iso88591", "is_IS.ISO8859-1"},
    /* is_IS.ISO8859-15 */
    {"is_IS.iso885915", "is_IS.ISO8859-15"}, {"is_IS.ISO_8859-15", "is_IS.ISO8859-15"},
    {"icelandic.iso885915", "is_IS.ISO8859-15"},
    /* it_IT.ISO8859-1 */
    {"it", "it_IT.ISO8859-1"}, {"it_IT", "it_IT.ISO8859-1"}, {"it_IT.88591", "it_IT.ISO8859-1"},
    {"it_IT.88591.en", "it_IT.ISO8859-1"}, {"it_IT.iso88591", "it_IT.ISO8859-1"},
    {"it_IT.ISO_8859-1", "it_IT.ISO8859-1"}, {"italian.iso88591", "it_IT.ISO8859-1"},
    /* it_CH.ISO8859-1 */
    {"it_CH", "it_CH.ISO8859-1"}, {"it_CH.ISO_8859-1", "it_CH.ISO8859-1"},
    /* it_CH.ISO8859-15 */
    {"it_CH.ISO_8859-15", "it_CH.ISO8859-15"},
    /* it_IT.ISO8859-15 */
    {"it_IT.885915", "it_IT.ISO8859-15"}, {"it_IT.885915.en", "it_IT.ISO8859-15"},
    {"it_IT.iso885915", "it_IT.ISO8859-15"}, {"it_IT.ISO_8859-15", "it_IT.ISO8859-15"},
    {"italian.iso885915", "it_IT.ISO8859-15"},
    /* iw_IL.ISO8859-8 */
    {"iw", "iw_IL.ISO8859-8"}, {"iw_IL", "iw_IL.ISO8859-8"}, {"iw_IL.iso88598", "iw_IL.ISO8859-8"},
    {"hebrew.iso88598", "iw_IL.ISO8859-8"},
    /* ja_JP.eucJP */
    {"ja", "ja_JP.eucJP"}, {"ja_JP", "ja_JP.eucJP"}, {"ja_JP.ujis", "ja_JP.eucJP"},
    {"ja_JP.eucJP", "ja_JP.eucJP"}, {"Jp_JP", "ja_JP.eucJP"}, {"ja_JP.AJEC", "ja_JP.eucJP"},
    {"ja_JP.EUC", "ja_JP.eucJP"}, {"japanese.euc", "ja_JP.eucJP"}, {"japan", "ja_JP.eucJP"},
    {"Japanese-EUC", "ja_JP.eucJP"},
    /* ja_JP.JIS7 */
    {"ja.JIS", "ja_JP.JIS7"}, {"ja_JP.ISO-2022-JP", "ja_JP.JIS7"}, {"ja_JP.JIS", "ja_JP.JIS7"},
    {"ja_JP.jis7", "ja_JP.JIS7"},
    /* ja_JP.SJIS */
    {"ja.SJIS", "ja_JP.SJIS"}, {"ja_JP.mscode", "ja_JP.SJIS"}, {"ja_JP.SJIS", "ja_JP.SJIS"},
    {"japanese", "ja_JP.SJIS"}, {"Japanese_Japan.932", "ja_JP.SJIS"},
    /* ko_KR.eucKR */
    {"ko", "ko_KR.eucKR"}, {"ko_KR", "ko_KR.eucKR"}, {"ko_KR.EUC", "ko_KR.eucKR"},
    {"ko_KR.euc", "ko_KR.eucKR"}, {"korean", "ko_KR.eucKR"},
    /* lt_LT.ISO8859-4 */
    {"lt", "lt_LT.ISO8859-4"},
    /* lv_LV.ISO8859-4 */
    {"lv", "lv_LV.ISO8859-4"},
    /* mk_MK.ISO8859-5 */
    {"mk", "mk_MK.ISO8859-5"}, {"mk_MK", "mk_MK.ISO8859-5"},
    /* nl_NL.ISO8859-1 */
    {"nl", "nl_NL.ISO8859-1"}, {"nl_NL", "nl_NL.ISO8859-1"}, {"nl_NL.88591", "nl_NL.ISO8859-1"},
    {"nl_NL.88591.en", "nl_NL.ISO8859-1"}, {"nl_NL.iso88591", "nl_NL.ISO8859-1"},
    {"nl_NL.ISO_8859-1", "nl_NL.ISO8859-1"},
    /* nl_BE.ISO8859-1 */
    {"nl_BE", "nl_BE.ISO8859-1"}, {"nl_BE.88591", "nl_BE.ISO8859-1"},
    {"nl_BE.88591.en", "nl_BE.ISO8859-1"}, {"nl_BE.ISO_8859-1", "nl_BE.ISO8859-1"},
    {"dutch.iso88591", "nl_BE.ISO8859-1"},
    /* nl_BE.ISO8859-15 */
    {"nl_BE.885915", "nl_BE.ISO8859-15"}, {"nl_BE.885915.en", "nl_BE.ISO8859-15"},
    {"nl_BE.ISO_8859-15", "nl_BE.ISO8859-15"}, {"dutch.iso885915", "nl_BE.ISO8859-15"},
    /* nl_NL.ISO8859-15 */
    {"nl_NL.885915", "nl_NL.ISO8859-15"}, {"nl_NL.885915.en", "nl_NL.ISO8859-15"},
    {"nl_NL.iso885915", "nl_NL.ISO8859-15"}, {"nl_NL.ISO_8859-15", "nl_NL.ISO8859-15"},
    /* no_NO.ISO8859-1 */
    {"no", "no_NO.ISO8859-1"}, {"no_NO", "no_NO.ISO8859-1"}, {"no_NO.88591", "no_NO.ISO8859-1"},
    {"no_NO.88591.en", "no_NO.ISO8859-1"}, {"no_NO.iso88591", "no_NO.ISO8859-1"},
    {"no_NO.ISO_8859-1", "no_NO.ISO8859-1"}, {"norwegian.iso88591", "no_NO.ISO8859-1"},
    /* no_NO.ISO8859-15 */
    {"no_NO.885915", "no_NO.ISO8859-15"}, {"no_NO.885915.en", "no_NO.ISO8859-15"},
    {"no_NO.iso885915", "no_NO.ISO8859-15"}, {"no_NO.ISO_8859-15", "no_NO.ISO8859-15"},
    {"norwegian.iso885915", "no_NO.ISO8859-15"},
    /* pl_PL.ISO8859-2 */
    {"pl", "pl_PL.ISO8859-2"}, {"pl_PL", "pl_PL.ISO8859-2"}, {"pl_PL.iso88592", "pl_PL.ISO8859-2"},
    {"polish", "pl_PL.ISO8859-2"},
    /* pt_PT.ISO8859-1 */
    {"pt", "pt_PT.ISO8859-1"}, {"pt_PT", "pt_PT.ISO8859-1"}, {"pt_PT.88591", "pt_PT.ISO8859-1"},
    {"pt_PT.88591.en", "pt_PT.ISO8859-1"}, {"pt_PT.iso88591", "pt_PT.ISO8859-1"},
    {"pt_PT.ISO_8859-1", "pt_PT.ISO8859-1"}, {"portuguese.iso88591", "pt_PT.ISO8859-1"},
    /* pt_BR.ISO8859-1 */
    {"pt_BR", "pt_BR.ISO8859-1"}, {"portuguese_brazil.8859", "pt_BR.ISO8859-1"},
    /* pt_PT.ISO8859-15 */
    {"pt_PT.885915", "pt_PT.ISO8859-15"}, {"pt_PT.885915.en", "pt_PT.ISO8859-15"},
    {"pt_PT.iso885915", "pt_PT.ISO8859-15"}, {"pt_PT.ISO_8859-15", "pt_PT.ISO8859-15"},
    {"portuguese.iso885915", "pt_PT.ISO8859-15"},
    /* ro_RO.ISO8859-2 */
    {"ro", "ro_RO.ISO8859-2"}, {"ro_RO", "ro_RO.ISO8859-2"}, {"ro_RO.iso88592", "ro_RO.ISO8859-2"},
    {"rumanian", "ro_RO.ISO8859-2"},
    /* ru_RU.ISO8859-5 */
    {"ru", "ru_RU.ISO8859-5"}, {"ru_RU", "ru_RU.ISO8859-5"}, {"ru_RU.iso88595", "ru_RU.ISO8859-5"},
    {"russian", "ru_RU.ISO8859-5"},
    /* sh_YU.ISO8859-2 */
    {"sh", "sh_YU.ISO8859-2"}, {"sh_YU", "sh_YU.ISO8859-2"}, {"sh_SP", "sh_YU.ISO8859-2"},
    {"serbocroatian", "sh_YU.ISO8859-2"},
    /* sh_HR.ISO8859-2 */
    {"sh_HR.iso88592", "sh_HR.ISO8859-2"},
    /* sk_SK.ISO8859-2 */
    {"sk", "sk_SK.ISO8859-2"}, {"sk_SK", "sk_SK.ISO8859-2"}, {"sk_sK.iso88592", "sk_SK.ISO8859-2"},
    {"slovak", "sk_SK.ISO8859-2"},
    /* sl_CS.ISO8859-2 */
    {"sl", "sl_CS.ISO8859-2"}, {"sl_CS", "sl_CS.ISO8859-2"}, {"slovene", "sl_CS.ISO8859-2"},
    /* sl_SI.ISO8859-2 */
    {"sl_SI", "sl_SI.ISO8859-2"}, {"sl_SI.iso88592", "sl_SI.ISO8859-2"},
    /* sp_YU.ISO8859-5 */
    {"sp", "sp_YU.ISO8859-5"}, {"sp_YU", "sp_YU.ISO8859-5"},
    /* sr_SP.ISO8859-2 */
    {"sr_SP", "sr_SP.ISO8859-2"},
    /* sv_SE.ISO8859-1 */
    {"sv", "sv_SE.ISO8859-1"}, {"sv_SE", "sv_SE.ISO8859-1"}, {"sv_SE.88591", "sv_SE.ISO8859-1"},
    {"sv_SE.88591.en", "sv_SE.ISO8859-1"}, {"sv_SE.iso88591", "sv_SE.ISO8859-1"},
    {"sv_SE.ISO_8859-1", "sv_SE.ISO8859-1"}, {"swedish.iso88591", "sv_SE.ISO8859-1"},
    /* sv_SE.ISO8859-15 */
    {"sv_SE.885915", "sv_SE.ISO8859-15"}, {"sv_SE.885915.en", "sv_SE.ISO8859-15"},
    {"sv_SE.iso885915", "sv_SE.ISO8859-15"}, {"sv_SE.ISO_8859-15", "sv_SE.ISO8859-15"},
    {"swedish.iso885915", "sv_SE.ISO8859-15"},
    /* th_TH.TACTIS */
    {"th_TH", "th_TH.TACTIS"}, {"th_TH.tis620", "th_TH.TACTIS"},
    /* tr_TR.ISO8859-9 */
    {"tr", "tr_TR.ISO8859-9"}, {"tr_TR", "tr_TR.ISO8859-9"}, {"tr_TR.iso88599", "tr_TR.ISO8859-9"},
    {"turkish.iso88599", "tr_TR.ISO8859-9"},
    /* zh_CN.GBK */
    {"zh_CN", "zh_CN.GBK"},
    /* zh_CN.eucCN */
    {"zh_CN.EUC", "zh_CN.eucCN"}, {"chinese-s", "zh_CN.eucCN"},
    /* zh_TW.eucTW */
    {"zh_TW", "zh_TW.eucTW"}, {"zh_TW.EUC", "zh_TW.eucTW"}, {"zh_CN.big5", "zh_TW.eucTW"},
    {"chinese-t", "zh_TW.eucTW"},
    /* en_EN.ISO8859-1 */
    {"english.iso88591", "en_EN.ISO8859-1"},
    /* en_EN.ISO8859-15 */
    {"english.iso885915", "en_EN.ISO8859-15"},
    /* ja_JP.utf8 */
    {"ja_JP.UTF8", "ja_JP.utf8"}, {"ja_JP.UTF-8", "ja_JP.utf8"},

    {"", ""},
};

// The canonical name of a locale, or NULL when the table does not know it.
const char *canonicalLocale(const char *name)
{
    // The null test must come before the strcmp calls below. An empty name could match no row, as
    // the walk stops before the closing one, so testing it here merely saves the walk.
    if (name == nullptr || name[0] == '\0') return nullptr;
    // The walk ends at the row with the empty alias and not at a count, so that row must stay
    // last; rows placed after it would never be found.
    for (const LocaleAlias *p = locale_alias; p->alias[0] != '\0'; p++) {
        // The canonical side is compared too because many canonical names have no row as an alias:
        // "C" is found through the "POSIX" row, and "en_US.ISO8859-1" through the "C.iso88591"
        // row. The result points into the table, not at the caller's text, so it stays valid for
        // the whole run and must not be freed.
        if (strcmp(p->alias, name) == 0 || strcmp(p->canonical, name) == 0) return p->canonical;
    }
    // An unlisted spelling ends here even when its parts look familiar. guEqLanguage then reports
    // a difference, and the language and character set lookups report failure.
    return nullptr;
}

}  // namespace

extern "C" {

// Compares in two stages, first the texts as given and then their canonical names. The character
// set is part of the canonical name, so the same language in two encodings is two locales: "ja"
// and "ja_JP.ujis" both lead to "ja_JP.eucJP" and give 1, while "japanese" leads to "ja_JP.SJIS"
// and gives 0 against "ja".
int guEqLanguage(const char *a, const char *b)
{
    // With at least one pointer null, the pointers are equal only when both are null. This has to
    // precede strcmp, which must not be given a null pointer.
    if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
    // Decides equal texts without the table, so an unlisted locale still equals itself, and so do
    // two empty texts. Without this line both cases would fall to the unknown result below.
    if (strcmp(a, b) == 0) return 1;
    const char *ca = canonicalLocale(a);
    // From here on the texts differ, so one unknown name is enough to answer 0. Two different
    // unknown names are not taken as equal merely because both lookups give NULL.
    if (ca == nullptr) return 0;
    const char *cb = canonicalLocale(b);
    if (cb == nullptr) return 0;
    // The contents are compared, not the pointers: two rows of one group each hold their own
    // literal, and the language does not promise that equal literals share an address.
    return strcmp(ca, cb) == 0 ? 1 : 0;
}

// Takes the code from the canonical name and not from the caller's spelling, so "japanese" and
// "Jp_JP" both give "ja". When it returns 0, buf is left as it was.
int guGetLanguageId(const char *locale, char *buf, int size)
{
    if (buf == nullptr || size < 1) return 0;
    // A NULL or empty locale needs no test here, as canonicalLocale answers NULL for both. The
    // text at locale is not read again after this lookup, only the table's own string is, so
    // writing to buf cannot disturb the source.
    const char *canonical = canonicalLocale(locale);
    if (canonical == nullptr) return 0;
    // "C" has no '_' to cut at and would come out as the language "C". The test is on the
    // canonical name, so its aliases are covered as well: "POSIX" gives "en".
    if (strcmp(canonical, "C") == 0) {
        guStrCopy(buf, size, "en");
        return 1;
    }
    // The whole canonical name is copied first and shortened in the caller's buffer, since the
    // table's string is constant. For "de" the buffer holds "de_DE.ISO8859-1" and then, with the
    // '_' overwritten, "de".
    guStrCopy(buf, size, canonical);
    char *underscore = strchr(buf, '_');
    // Each canonical name other than "C" has a '_', so none is found only if the copy in buf ended
    // before it; there is then nothing to cut off.
    if (underscore != nullptr) *underscore = '\0';
    return 1;
}

// Reports the character set of the canonical name, which the caller's spelling may not show or may
// write differently: "ja" gives "eucJP", "ko_KR.euc" gives "eucKR" and "en_US.UTF-8" gives "utf".
// On a result of 0, buf is not written.
int guGetLanguageCharset(const char *locale, char *buf, int size)
{
    if (buf == nullptr || size < 1) return 0;
    const char *canonical = canonicalLocale(locale);
    if (canonical == nullptr) return 0;
    // "C" names no character set, yet it is a known locale, so the answer is an empty text with
    // result 1. Callers can thus tell it from an unknown locale, which gives 0. The size test
    // above guarantees room for the terminator.
    if (strcmp(canonical, "C") == 0) {
        buf[0] = '\0';
        return 1;
    }
    const char *dot = strrchr(canonical, '.');
    // Each canonical name in the table other than "C" has text after a '.', so this guards against
    // a row added without one: it would give 0 rather than a null pointer plus one or an empty set
    // that looks like "C".
    if (dot == nullptr || dot[1] == '\0') return 0;
    // The copy starts one past the dot: for "th_TH.TACTIS" it takes "TACTIS".
    guStrCopy(buf, size, dot + 1);
    return 1;
}

// Judges by the first three letters of the canonical character set, because the table writes it in
// two ways: "utf" for en_US and "utf8" for ja_JP. A UTF-8 spelling that has no row gives 0, since
// the locale text itself is never searched for "utf".
int guIsUTFLang(const char *locale)
{
    // Far more than the table needs: its longest character set, such as "ISO8859-15", takes 11
    // bytes with the terminator.
    char charset[192];
    // The array has no initial value and a failed lookup leaves it unwritten, so the function must
    // return before charset is logged or measured.
    if (!guGetLanguageCharset(locale, charset, (int)sizeof(charset))) return 0;
    guDebug(80, "guIsUTFLang", "charset = %s\n", charset);
    // The length test comes first and settles the empty character set of "C", which gives 0. The
    // && binds tighter than the ?:, so both tests together choose between 1 and 0.
    return strlen(charset) >= 3 && guStrNCaseCmp(charset, "utf", 3) == 0 ? 1 : 0;
}

// Lets a caller list the table by counting index up from 0 until the result is 0. Index 0 gives
// "POSIX" and "C". Rows are handed out as they stand, so a repeated row is reported twice, and a
// name that stands only on the canonical side is never reported as an alias. The strings belong to
// the table and must not be freed.
int guGetLocaleAlias(int index, const char **alias, const char **canonical)
{
    // The 1 taken off is the closing row of empty texts, which is no locale; a walk therefore ends
    // before it. The count follows the table's size by itself when rows are added.
    const int count = (int)(sizeof(locale_alias) / sizeof(locale_alias[0])) - 1;
    // A null output pointer gives the same 0 as an index past the end, and neither output is
    // written in these cases.
    if (index < 0 || index >= count || alias == nullptr || canonical == nullptr) return 0;
    *alias = locale_alias[index].alias;
    *canonical = locale_alias[index].canonical;
    return 1;
}

// Tests the locale against each accepted canonical name through guEqLanguage, so aliases count
// too. "japanese" fails against "ja_JP.eucJP" and matches "ja_JP.SJIS"; "ja_JP.jis7" leads to
// "ja_JP.JIS7", matches none of the three and gives 0. An unlisted spelling gives 0 even if it
// starts with "ja".
int guIsJapaneseLang(const char *locale)
{
    // Both cases would give 0 in the loop as well, as neither equals a name in the list; returning
    // here saves the table walks.
    if (locale == nullptr || locale[0] == '\0') return 0;
    // These must stay spelled exactly as the table's canonical names. If one were renamed there
    // and not here, guEqLanguage would no longer know it, and its aliases would stop counting as
    // Japanese.
    static const char *const japanese[] = {"ja_JP.eucJP", "ja_JP.SJIS", "ja_JP.utf8"};
    // The order does not change the answer, since a locale has one canonical name and can match at
    // most one entry. A locale that is known but not Japanese costs two table walks for each
    // entry, six in all.
    for (const char *name : japanese)
        if (guEqLanguage(locale, name)) return 1;
    return 0;
}

}  // extern "C"
