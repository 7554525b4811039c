import { act, render, screen, waitFor } from "@testing-library/react";
import { useTranslation } from "react-i18next";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "../../app/i18n/I18nProvider";
import i18n from "../../app/i18n/languageSetup";
import { STORAGE_KEYS } from "../../app/storage/localStore";
import { installDesktop } from "../fakeDesktop";

function Title() {
  const { t } = useTranslation();
  return <h1>{t("Nav.Settings")}</h1>;
}

describe("language", () => {
  it("keeps the document, the storage and the native side in step with each change", async () => {
    const fake = installDesktop({ set_language: () => null });
    render(
      <I18nProvider>
        <Title />
      </I18nProvider>,
    );
    expect(await screen.findByRole("heading", { name: "Settings" })).toBeInTheDocument();
    // The document follows in an effect, which may run after the heading shows.
    await waitFor(() => expect(document.documentElement.lang).toBe("en-US"));

    await act(() => i18n.changeLanguage("nb-NO"));
    expect(screen.getByRole("heading", { name: "Innstillinger" })).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("nb-NO");
    expect(document.querySelector('meta[name="description"]')?.getAttribute("content")).toBe(
      i18n.t("Metadata.Description", { lng: "nb-NO" }),
    );
    expect(window.localStorage.getItem(STORAGE_KEYS.language)).toBe("nb-NO");
    expect(fake.calls).toEqual([{ command: "set_language", args: { locale: "nb-NO" } }]);

    // The other window changed it back.
    await act(async () => {
      window.dispatchEvent(new StorageEvent("storage", { key: STORAGE_KEYS.language, newValue: "en-US" }));
    });
    expect(i18n.language).toBe("en-US");
    expect(screen.getByRole("heading", { name: "Settings" })).toBeInTheDocument();
  });
});
