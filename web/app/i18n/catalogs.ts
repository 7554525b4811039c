// The same catalog files the native side embeds; the page keeps no copy.
import daDK from "../../../locales/da-DK.json";
import deDE from "../../../locales/de-DE.json";
import enGB from "../../../locales/en-GB.json";
import enUS from "../../../locales/en-US.json";
import es419 from "../../../locales/es-419.json";
import esES from "../../../locales/es-ES.json";
import fiFI from "../../../locales/fi-FI.json";
import frFR from "../../../locales/fr-FR.json";
import itIT from "../../../locales/it-IT.json";
import jaJP from "../../../locales/ja-JP.json";
import nbNO from "../../../locales/nb-NO.json";
import nlNL from "../../../locales/nl-NL.json";
import ptBR from "../../../locales/pt-BR.json";
import svSE from "../../../locales/sv-SE.json";
import zhCN from "../../../locales/zh-CN.json";
import type { Locale } from "./locales";

export const CATALOGS: Record<Locale, object> = {
  "en-US": enUS,
  "en-GB": enGB,
  "fr-FR": frFR,
  "de-DE": deDE,
  "it-IT": itIT,
  "es-ES": esES,
  "es-419": es419,
  "pt-BR": ptBR,
  "fi-FI": fiFI,
  "da-DK": daDK,
  "nl-NL": nlNL,
  "nb-NO": nbNO,
  "sv-SE": svSE,
  "ja-JP": jaJP,
  "zh-CN": zhCN,
};
