import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { I18nextProvider } from "react-i18next";
import i18n from "../app/i18n/languageSetup";
import { ThemeProvider } from "../app/theme/ThemeProvider";
import { Tooltip } from "../app/ui/Tooltip";

export const t = i18n.getFixedT("en-US");

export function renderPage(ui: ReactElement) {
  return render(
    <I18nextProvider i18n={i18n}>
      <ThemeProvider>
        <Tooltip.Provider>{ui}</Tooltip.Provider>
      </ThemeProvider>
    </I18nextProvider>,
  );
}
