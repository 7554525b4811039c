import type { Provider } from "../bridge/records";
import { providerName } from "../dashboard/connections";
import type { TitleBarAction } from "./TitleBar";

export interface Navigation {
  view: "quota" | "settings";
  provider?: Provider;
}

export const START: Navigation = { view: "quota" };

export type PageSurface = "main" | "popover";

export function surfaceOf(search: string): PageSurface {
  return new URLSearchParams(search).get("surface") === "popover" ? "popover" : "main";
}

// Title and buttons of the main window's bar for each place in the page.
export function titleBarFor(
  nav: Navigation,
  t: (key: string) => string,
  go: (next: Navigation) => void,
): { title: string; leading?: TitleBarAction; trailing: TitleBarAction } {
  const close: TitleBarAction = { icon: "close", label: t("Nav.Close"), onClick: () => go(START) };
  if (nav.view === "quota") {
    return {
      title: t("Nav.Quota"),
      trailing: { icon: "settings", label: t("Nav.Settings"), onClick: () => go({ view: "settings" }) },
    };
  }
  if (!nav.provider) return { title: t("Nav.Settings"), trailing: close };
  return {
    title: providerName(nav.provider),
    leading: { icon: "back", label: t("Nav.Back"), onClick: () => go({ view: "settings" }) },
    trailing: close,
  };
}
