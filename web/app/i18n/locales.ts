// The page's 15 languages and how they map to the date library's locales.

export const DEFAULT_LOCALE = "en-US";

export const SUPPORTED_LOCALES = [
  "da-DK", "de-DE", "en-GB", "en-US", "es-419", "es-ES", "fi-FI", "fr-FR",
  "it-IT", "ja-JP", "nb-NO", "nl-NL", "pt-BR", "sv-SE", "zh-CN",
] as const;

export type Locale = (typeof SUPPORTED_LOCALES)[number];

// The order the translation resources are registered in; the language choice follows it.
export const RESOURCE_ORDER: readonly Locale[] = [
  "en-US", "en-GB", "fr-FR", "de-DE", "it-IT", "es-ES", "es-419", "pt-BR",
  "fi-FI", "da-DK", "nl-NL", "nb-NO", "sv-SE", "ja-JP", "zh-CN",
];

const DAYJS_LOCALES: Record<Locale, string> = {
  "da-DK": "da",
  "de-DE": "de",
  "en-GB": "en-gb",
  "en-US": "en",
  "es-419": "es-mx",
  "es-ES": "es",
  "fi-FI": "fi",
  "fr-FR": "fr",
  "it-IT": "it",
  "ja-JP": "ja",
  "nb-NO": "nb",
  "nl-NL": "nl",
  "pt-BR": "pt-br",
  "sv-SE": "sv",
  "zh-CN": "zh-cn",
};

export function isSupportedLocale(value: unknown): value is Locale {
  return typeof value === "string" && (SUPPORTED_LOCALES as readonly string[]).includes(value);
}

function languagePart(value: string): string {
  return value.split("-")[0].toLowerCase();
}

export function getDayjsLocale(locale: string | null | undefined): string {
  if (!locale) return "en";
  if (isSupportedLocale(locale)) return DAYJS_LOCALES[locale];
  // The language's own date locale when there is one (en, es), else its first regional one (pt-br).
  const language = languagePart(locale);
  const known = Object.values(DAYJS_LOCALES);
  return known.find((code) => code === language) ?? known.find((code) => languagePart(code) === language) ?? "en";
}

// The resource code for one browser language: an exact match ignoring case,
// else the first in resource order of the same language.
export function matchLocale(language: string): Locale | undefined {
  const exact = RESOURCE_ORDER.find((code) => code.toLowerCase() === language.toLowerCase());
  if (exact) return exact;
  const prefix = `${languagePart(language)}-`;
  return RESOURCE_ORDER.find((code) => code.toLowerCase().startsWith(prefix));
}

export function chooseLanguage(stored: string | null, browserLanguages: readonly string[]): Locale {
  if (isSupportedLocale(stored)) return stored;
  for (const language of browserLanguages) {
    const found = matchLocale(language);
    if (found) return found;
  }
  return DEFAULT_LOCALE;
}

type Translate = (key: string, options?: { lng?: string; defaultValue?: string }) => string;

export function getLocaleEndonym(locale: string, translate: Translate): string {
  return translate("_Meta.EndonymName", { lng: locale, defaultValue: locale }) || locale;
}

export function getSortedLocaleOptions(translate: Translate, currentLocale: string) {
  const collator = new Intl.Collator(currentLocale);
  return SUPPORTED_LOCALES.map((code) => ({ code, endonym: getLocaleEndonym(code, translate) })).sort((a, b) =>
    collator.compare(a.endonym, b.endonym),
  );
}
