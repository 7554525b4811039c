import { screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PREVIEW_RESETS_STATUS } from "../../app/bridge/preview";
import { CodexResetsNews } from "../../app/quota/CodexResetsNews";
import { forgetResetsStatus } from "../../app/quota/resetNews";
import { installDesktop } from "../fakeDesktop";
import { renderPage } from "../i18nTesting";

const MINUTE = 60_000;

// The clocks the component has started that tick once a minute.
function minuteClocks(spy: { mock: { calls: unknown[][] } }) {
  return spy.mock.calls.filter((call) => call[1] === MINUTE).length;
}

afterEach(() => {
  vi.restoreAllMocks();
  forgetResetsStatus();
});

describe("the reset news clock", () => {
  it("does not run while there is no news", async () => {
    const fake = installDesktop({
      get_codex_resets_status: () => Promise.reject("The Codex reset-status feed is not set up in this build."),
    });
    const clocks = vi.spyOn(window, "setInterval");
    const { container } = renderPage(<CodexResetsNews />);
    await waitFor(() => expect(fake.calls.map((call) => call.command)).toContain("get_codex_resets_status"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(container).toBeEmptyDOMElement();
    expect(minuteClocks(clocks)).toBe(0);
  });

  it("runs while news is shown", async () => {
    installDesktop({ get_codex_resets_status: () => PREVIEW_RESETS_STATUS });
    const clocks = vi.spyOn(window, "setInterval");
    renderPage(<CodexResetsNews />);
    expect(await screen.findByRole("button", { name: "Dismiss" })).toBeInTheDocument();
    // The clock starts in an effect, which may come just after the banner is drawn.
    await waitFor(() => expect(minuteClocks(clocks)).toBe(1));
  });
});
