"use client";

import { useTranslation } from "react-i18next";
import { getLocaleEndonym, getSortedLocaleOptions } from "../i18n/locales";
import { SettingSelect } from "./SettingSelect";

// Each language by its own name; the language set-up stores and announces the change.
export function LanguagePicker() {
  const { t, i18n } = useTranslation();
  const translate = i18n.t.bind(i18n) as Parameters<typeof getSortedLocaleOptions>[0];
  const current = i18n.language;
  return (
    <SettingSelect
      label={t("Settings.Language")}
      value={current}
      shown={getLocaleEndonym(current, translate)}
      groups={[
        {
          options: getSortedLocaleOptions(translate, current).map((option) => ({
            value: option.code,
            content: option.endonym,
          })),
        },
      ]}
      onChange={(next) => {
        if (next !== current) void i18n.changeLanguage(next);
      }}
    />
  );
}
