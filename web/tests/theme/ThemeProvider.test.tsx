import { act, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { STORAGE_KEYS } from "../../app/storage/localStore";
import { ThemeProvider, useTheme } from "../../app/theme/ThemeProvider";
import { installDesktop } from "../fakeDesktop";

// A system appearance the test can switch.
function systemAppearance(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  window.matchMedia = vi.fn().mockReturnValue(query) as never;
  return (next: boolean) => {
    query.matches = next;
    listeners.forEach((listener) => listener());
  };
}

const wrapper = ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;
const applied = () => document.documentElement.getAttribute("data-pelso-theme");

describe("theme provider", () => {
  it("follows the system appearance for system, without writing storage", async () => {
    const switchTo = systemAppearance(false);
    const fake = installDesktop();
    renderHook(() => useTheme(), { wrapper });
    expect(applied()).toBe("theme-light");
    act(() => switchTo(true));
    expect(applied()).toBe("theme-dark");
    expect(window.localStorage.getItem(STORAGE_KEYS.theme)).toBeNull();
    await waitFor(() => expect(fake.setTheme).toHaveBeenLastCalledWith(null));
  });

  it("previews without choosing, and tells the window each appearance", async () => {
    systemAppearance(false);
    const fake = installDesktop();
    window.localStorage.setItem(STORAGE_KEYS.theme, "theme-dark");
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.selectedTheme).toBe("theme-dark");
    await waitFor(() => expect(fake.setTheme).toHaveBeenLastCalledWith("dark"));

    act(() => result.current.previewTheme("theme-totoro"));
    expect(applied()).toBe("theme-totoro");
    await waitFor(() => expect(fake.setTheme).toHaveBeenLastCalledWith("light"));
    act(() => result.current.clearPreviewTheme());
    await waitFor(() => expect(fake.setTheme).toHaveBeenLastCalledWith("dark"));
    expect(window.localStorage.getItem(STORAGE_KEYS.theme)).toBe("theme-dark");

    act(() => result.current.setTheme("theme-made-up"));
    expect(result.current.selectedTheme).toBe("theme-dark");
    act(() => result.current.setTheme("theme-alpine-snow"));
    expect(window.localStorage.getItem(STORAGE_KEYS.theme)).toBe("theme-alpine-snow");
  });

  it("takes a theme chosen in the other window, ignoring unknown ones", () => {
    systemAppearance(false);
    const { result } = renderHook(() => useTheme(), { wrapper });
    const fromOtherWindow = (newValue: string) =>
      act(() => window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.theme, newValue })));
    fromOtherWindow("theme-command-prompt");
    expect(applied()).toBe("theme-command-prompt");
    fromOtherWindow("theme-default");
    expect(result.current.selectedTheme).toBe("theme-command-prompt");
  });

  it("is needed by useTheme", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Lonely() {
      useTheme();
      return null;
    }
    expect(() => render(<Lonely />)).toThrow("useTheme must be used within a ThemeProvider");
  });
});
