"use client";

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { currentWindow, isDesktop } from "../bridge/desktop";
import { onStoredChange, readStored, STORAGE_KEYS, writeStored } from "../storage/localStore";
import { DARK_THEME, findTheme, isThemeClassName, LIGHT_THEME, SYSTEM_THEME } from "./catalogue";

export interface ThemeContextValue {
  selectedTheme: string;
  setTheme: (className: string) => void;
  previewTheme: (className: string) => void;
  clearPreviewTheme: () => void;
  primaryColor: string;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);
const DARK_QUERY = "(prefers-color-scheme: dark)";

// The stored choice, with the old name of the light theme read as today's.
export function storedTheme(value: string | null): string {
  const mapped = value === "theme-default" ? LIGHT_THEME : value;
  return isThemeClassName(mapped) ? mapped : SYSTEM_THEME;
}

export function appliedClassName(shown: string, systemDark: boolean): string {
  if (shown !== SYSTEM_THEME) return shown;
  return systemDark ? DARK_THEME : LIGHT_THEME;
}

function systemIsDark(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [selected, setSelected] = useState(() => storedTheme(readStored(STORAGE_KEYS.theme)));
  const [preview, setPreview] = useState<string | null>(null);
  const [systemDark, setSystemDark] = useState(systemIsDark);
  const [primaryColor, setPrimaryColor] = useState("#007aff");

  const shown = preview ?? selected;
  const applied = appliedClassName(shown, systemDark);

  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_QUERY);
    const follow = () => setSystemDark(query.matches);
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, []);

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("data-pelso-theme", applied);
    const primary = getComputedStyle(root).getPropertyValue("--pelso__color__primary").trim();
    if (primary) setPrimaryColor(primary);
  }, [applied]);

  useEffect(() => {
    if (!isDesktop()) return;
    const appearance = shown === SYSTEM_THEME ? null : (findTheme(applied)?.appearance ?? "light");
    currentWindow()
      ?.setTheme(appearance)
      .catch((error: unknown) => console.error(error));
  }, [shown, applied]);

  // The other window chose a theme.
  useEffect(
    () =>
      onStoredChange(STORAGE_KEYS.theme, (value) => {
        if (!isThemeClassName(value)) return;
        setSelected(value);
        setPreview(null);
      }),
    [],
  );

  const setTheme = useCallback((className: string) => {
    if (!isThemeClassName(className)) return;
    setSelected(className);
    setPreview(null);
    writeStored(STORAGE_KEYS.theme, className);
  }, []);

  const previewTheme = useCallback((className: string) => {
    if (isThemeClassName(className)) setPreview(className);
  }, []);

  const clearPreviewTheme = useCallback(() => setPreview(null), []);

  const value = useMemo(
    () => ({ selectedTheme: selected, setTheme, previewTheme, clearPreviewTheme, primaryColor }),
    [selected, setTheme, previewTheme, clearPreviewTheme, primaryColor],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme must be used within a ThemeProvider");
  return value;
}
