// The page's themes: the appearance themes, then the custom ones.
import { THEME_CLASS_NAMES } from "./bootScript";
import { customThumbnail, windowThumbnail } from "./thumbnails";

export type Appearance = "light" | "dark";
export type ThemeClassName = (typeof THEME_CLASS_NAMES)[number];

export interface Theme {
  nameKey: string;
  className: ThemeClassName;
  appearance: Appearance;
  // Per locale, in the order of LOCALE_ORDER below.
  displayName: Record<string, string>;
  thumbnailSrc: string;
}

export const SYSTEM_THEME = "system";
export const LIGHT_THEME = "theme-light";
export const DARK_THEME = "theme-dark";

// The order the names are listed in below.
const LOCALE_ORDER = [
  "en-US", "en-GB", "fr-FR", "de-DE", "it-IT", "ja-JP", "es-ES", "es-419",
  "pt-BR", "fi-FI", "da-DK", "nl-NL", "nb-NO", "sv-SE", "zh-CN",
] as const;

function names(...list: string[]): Record<string, string> {
  return Object.fromEntries(LOCALE_ORDER.map((locale, index) => [locale, list[index] ?? list[0]]));
}

function sameName(name: string, overrides: Record<string, string> = {}): Record<string, string> {
  return { ...Object.fromEntries(LOCALE_ORDER.map((locale) => [locale, name])), ...overrides };
}

export const APPEARANCE_THEMES: readonly Theme[] = [
  {
    nameKey: "system",
    className: "system",
    appearance: "light",
    displayName: names("System", "System", "Système", "System", "Sistema", "システム", "Sistema", "Sistema",
      "Sistema", "Järjestelmä", "System", "Systeem", "System", "System", "系统"),
    thumbnailSrc: windowThumbnail("system"),
  },
  {
    nameKey: "light",
    className: "theme-light",
    appearance: "light",
    displayName: names("Light", "Light", "Clair", "Hell", "Chiaro", "ライト", "Claro", "Claro", "Claro", "Vaalea",
      "Lys", "Licht", "Lys", "Ljus", "浅色"),
    thumbnailSrc: windowThumbnail("light"),
  },
  {
    nameKey: "dark",
    className: "theme-dark",
    appearance: "dark",
    displayName: names("Dark", "Dark", "Sombre", "Dunkel", "Scuro", "ダーク", "Oscuro", "Oscuro", "Escuro", "Tumma",
      "Mørk", "Donker", "Mørk", "Mörk", "深色"),
    thumbnailSrc: windowThumbnail("dark"),
  },
];

export const CUSTOM_THEMES: readonly Theme[] = [
  {
    nameKey: "midnight-ink",
    className: "theme-midnight-ink",
    appearance: "dark",
    displayName: names("Midnight Ink", "Midnight Ink", "Encre de Minuit", "Mitternacht Tinte",
      "Inchiostro di Mezzanotte", "ミッドナイトインク", "Tinta de Medianoche", "Tinta de Medianoche",
      "Tinta da Meia-Noite", "Keskiyön Muste", "Midnat Blæk", "Middernacht Inkt", "Midnattsblekk",
      "Midnattsbläck", "午夜墨色"),
    thumbnailSrc: customThumbnail("#131419", "#8372b5"),
  },
  {
    nameKey: "copper-sunset",
    className: "theme-copper-sunset",
    appearance: "light",
    displayName: names("Copper Sunset", "Copper Sunset", "Coucher de Soleil Cuivré", "Kupfer Sonnenuntergang",
      "Tramonto di Rame", "カッパーサンセット", "Atardecer de Cobre", "Atardecer de Cobre", "Pôr do Sol de Cobre",
      "Kupari Auringonlasku", "Kobber Solnedgang", "Koperen Zonsondergang", "Kobber Solnedgang",
      "Koppar Solnedgång", "赤铜夕照"),
    thumbnailSrc: customThumbnail("#fff6eb", "#d87833"),
  },
  {
    nameKey: "aurora-green",
    className: "theme-aurora-green",
    appearance: "dark",
    displayName: names("Aurora Green", "Aurora Green", "Aurora Vert", "Aurora Grün", "Aurora Verde",
      "オーロラグリーン", "Aurora Verde", "Aurora Verde", "Aurora Verde", "Aurora Vihreä", "Aurora Grøn",
      "Aurora Groen", "Aurora Grønn", "Aurora Grön", "极光绿"),
    thumbnailSrc: customThumbnail("#0f172a", "#2dd4bf"),
  },
  {
    nameKey: "sharingan",
    className: "theme-sharingan",
    appearance: "dark",
    displayName: sameName("Sharingan", { "ja-JP": "写輪眼", "zh-CN": "写轮眼" }),
    thumbnailSrc: customThumbnail("#09090b", "#dc2626"),
  },
  {
    nameKey: "alpine-snow",
    className: "theme-alpine-snow",
    appearance: "light",
    displayName: names("Alpine Snow", "Alpine Snow", "Neige Alpine", "Alpiner Schnee", "Neve Alpina",
      "アルパインスノー", "Nieve Alpina", "Nieve Alpina", "Neve Alpina", "Alppilumi", "Alpin Sne",
      "Alpijnse Sneeuw", "Alpin Snø", "Alpin Snö", "高山白雪"),
    thumbnailSrc: customThumbnail("#ffffff", "#0284c7"),
  },
  {
    nameKey: "command-prompt",
    className: "theme-command-prompt",
    appearance: "dark",
    displayName: sameName("Command Prompt"),
    thumbnailSrc: customThumbnail("#000000", "#00ff00"),
  },
  {
    nameKey: "totoro",
    className: "theme-totoro",
    appearance: "light",
    displayName: sameName("Totoro", { "ja-JP": "トトロ", "zh-CN": "龙猫" }),
    thumbnailSrc: customThumbnail("#fdfbf7", "#8a7967"),
  },
  {
    nameKey: "catpuccin-latte",
    className: "theme-catpuccin-latte",
    appearance: "light",
    displayName: sameName("Catpuccin Latte"),
    thumbnailSrc: customThumbnail("#eff1f5", "#8839ef"),
  },
];

export const THEMES: readonly Theme[] = [...APPEARANCE_THEMES, ...CUSTOM_THEMES];

export function findTheme(className: string | null | undefined): Theme | undefined {
  return THEMES.find((theme) => theme.className === className);
}

export function isThemeClassName(value: string | null | undefined): value is ThemeClassName {
  return findTheme(value) !== undefined;
}

export function themeName(theme: Theme, locale: string): string {
  return theme.displayName[locale] ?? theme.displayName["en-US"] ?? theme.nameKey;
}
