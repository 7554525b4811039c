"use client";

import type { i18n as I18n } from "i18next";
import { useEffect, useState, type ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { onStoredChange, STORAGE_KEYS } from "../storage/localStore";
import { isSupportedLocale } from "./locales";

// Keeps the document's language and description in step with the page's.
function describeDocument(instance: I18n) {
  const root = document.documentElement;
  root.lang = instance.resolvedLanguage ?? instance.language;
  let meta = document.head.querySelector<HTMLMetaElement>('meta[name="description"]');
  if (!meta) {
    meta = document.createElement("meta");
    meta.name = "description";
    document.head.appendChild(meta);
  }
  meta.content = instance.t("Metadata.Description");
}

export function I18nProvider({ children }: { children: ReactNode }) {
  const [instance, setInstance] = useState<I18n | null>(null);

  useEffect(() => {
    let alive = true;
    void import("./languageSetup").then((setup) => {
      if (alive) setInstance(setup.default);
    });
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (!instance) return;
    describeDocument(instance);
    const changed = () => describeDocument(instance);
    instance.on("languageChanged", changed);
    // The other window chose a language.
    const stop = onStoredChange(STORAGE_KEYS.language, (value) => {
      if (isSupportedLocale(value) && value !== instance.language) void instance.changeLanguage(value);
    });
    return () => {
      instance.off("languageChanged", changed);
      stop();
    };
  }, [instance]);

  if (!instance) return null;
  return <I18nextProvider i18n={instance}>{children}</I18nextProvider>;
}
