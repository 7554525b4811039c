import { render } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import i18n from "../app/i18n/languageSetup";
import { PageFrame } from "../app/shell/PageFrame";
import { ThemeProvider } from "../app/theme/ThemeProvider";

export const t = i18n.getFixedT("en-US");

// The whole page as its layout holds it: the page brings its own toasts and tooltips.
export function renderApp(page: ReactElement) {
  return render(
    <I18nextProvider i18n={i18n}>
      <ThemeProvider>{page}</ThemeProvider>
    </I18nextProvider>,
  );
}

// The providers the page puts around its views, toasts shown as the page shows them.
function PageProviders({ children }: { children: ReactNode }) {
  return (
    <I18nextProvider i18n={i18n}>
      <ThemeProvider>
        <PageFrame>{children}</PageFrame>
      </ThemeProvider>
    </I18nextProvider>
  );
}

// A rerender keeps the providers, so the view under test stays mounted.
export function renderPage(ui: ReactElement) {
  return render(ui, { wrapper: PageProviders });
}
