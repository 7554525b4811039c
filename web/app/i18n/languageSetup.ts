// The translation instance of the page, set up once when I18nProvider loads it.
import dayjs from "dayjs";
import localizedFormat from "dayjs/plugin/localizedFormat";
import "dayjs/locale/da";
import "dayjs/locale/de";
import "dayjs/locale/en-gb";
import "dayjs/locale/es";
import "dayjs/locale/es-mx";
import "dayjs/locale/fi";
import "dayjs/locale/fr";
import "dayjs/locale/it";
import "dayjs/locale/ja";
import "dayjs/locale/nb";
import "dayjs/locale/nl";
import "dayjs/locale/pt-br";
import "dayjs/locale/sv";
import "dayjs/locale/zh-cn";
import i18n from "i18next";
import { initReactI18next } from "react-i18next";
import { setLanguage } from "../bridge/commands";
import { readStored, STORAGE_KEYS, writeStored } from "../storage/localStore";
import { CATALOGS } from "./catalogs";
import { chooseLanguage, DEFAULT_LOCALE, getDayjsLocale, RESOURCE_ORDER } from "./locales";

dayjs.extend(localizedFormat);

export const LANGUAGE_STORAGE_KEY = STORAGE_KEYS.language;

export function getStoredLanguage(): string {
  const languages =
    typeof navigator === "undefined" ? [] : navigator.languages?.length ? navigator.languages : [navigator.language];
  return chooseLanguage(readStored(LANGUAGE_STORAGE_KEY), languages.filter(Boolean));
}

function tellNative(locale: string) {
  setLanguage(locale).catch((error: unknown) => console.error(error));
}

function follow(locale: string) {
  dayjs.locale(getDayjsLocale(locale));
  tellNative(locale);
}

const initial = getStoredLanguage();

void i18n.use(initReactI18next).init({
  resources: Object.fromEntries(RESOURCE_ORDER.map((code) => [code, { translation: CATALOGS[code] }])),
  lng: initial,
  fallbackLng: DEFAULT_LOCALE,
  interpolation: { escapeValue: false },
  pluralSeparator: "_",
  react: { useSuspense: false },
  initAsync: false,
});

i18n.on("languageChanged", (locale: string) => {
  if (readStored(LANGUAGE_STORAGE_KEY) !== locale) writeStored(LANGUAGE_STORAGE_KEY, locale);
  follow(locale);
});

// The first language is told to the native side but stored only at the first change.
follow(initial);

export default i18n;
