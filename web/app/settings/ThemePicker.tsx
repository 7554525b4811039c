"use client";

import { useTranslation } from "react-i18next";
import { APPEARANCE_THEMES, CUSTOM_THEMES, findTheme, themeName, type Theme } from "../theme/catalogue";
import { useTheme } from "../theme/ThemeProvider";
import { SettingSelect } from "./SettingSelect";
import styles from "./SettingSelect.module.css";

function Thumbnail({ theme, size }: { theme: Theme; size: number }) {
  return <img className={styles.thumbnail} src={theme.thumbnailSrc} width={size} height={size} alt="" />;
}

// Pointing at a theme previews it; leaving the list goes back to the chosen one.
export function ThemePicker() {
  const { t, i18n } = useTranslation();
  const { selectedTheme, setTheme, previewTheme, clearPreviewTheme } = useTheme();
  const chosen = findTheme(selectedTheme);
  const options = (themes: readonly Theme[]) =>
    themes.map((theme) => ({
      value: theme.className,
      content: (
        <>
          <Thumbnail theme={theme} size={20} />
          {themeName(theme, i18n.language)}
        </>
      ),
    }));
  return (
    <SettingSelect
      label={t("Common.Theme")}
      value={selectedTheme}
      shown={
        chosen ? (
          <>
            <Thumbnail theme={chosen} size={16} />
            {themeName(chosen, i18n.language)}
          </>
        ) : (
          t("Common.Theme")
        )
      }
      groups={[
        { options: options(APPEARANCE_THEMES) },
        { label: t("Common.CustomThemes"), options: options(CUSTOM_THEMES) },
      ]}
      onChange={setTheme}
      onPoint={previewTheme}
      onLeaveList={clearPreviewTheme}
      onOpenChange={(open) => {
        if (!open) clearPreviewTheme();
      }}
    />
  );
}
