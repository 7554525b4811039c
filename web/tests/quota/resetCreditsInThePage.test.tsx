import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState } from "../../app/bridge/records";
import Page from "../../app/page";
import { installDesktop } from "../fakeDesktop";
import { renderApp } from "../i18nTesting";

const NATIVE: DashboardState = { ...PREVIEW_STATE, mode: "native" };
const refused = "Codex did not accept the reset credit.";

type Leave = (user: ReturnType<typeof userEvent.setup>, confirmation: HTMLElement) => Promise<void>;

describe("the reset-credit list under its confirmation", () => {
  it.each<[string, Leave, boolean]>([
    ["Cancel", (user) => user.click(screen.getByRole("button", { name: "Cancel" })), false],
    ["Escape", (user) => user.keyboard("{Escape}"), false],
    [
      "a refused redemption",
      async (user) => {
        await user.click(screen.getByRole("button", { name: "Use credit" }));
        expect(await screen.findByText(refused)).toBeInTheDocument();
      },
      true,
    ],
  ])("stays open after %s", async (_name, leave, confirmationStays) => {
    const fake = installDesktop({ get_dashboard_state: () => NATIVE, use_reset_credit: () => Promise.reject(refused) });
    renderApp(<Page />);
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "1 reset available" }));
    await screen.findByRole("dialog", { name: "Reset credits" });
    await user.click(screen.getByRole("button", { name: "Use" }));
    const confirmation = await screen.findByRole("alertdialog", { name: "Use a reset credit?" });

    await leave(user, confirmation);
    if (confirmationStays) {
      await waitFor(() => expect(screen.getByRole("button", { name: "Use credit" })).toBeEnabled());
      expect(confirmation).toBeInTheDocument();
    } else {
      await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    }
    expect(screen.getByRole("dialog", { name: "Reset credits", hidden: confirmationStays })).toBeInTheDocument();
    expect(fake.calls.filter((call) => call.command === "use_reset_credit")).toHaveLength(confirmationStays ? 1 : 0);
  });

  it("closes with its confirmation once the credit is used", async () => {
    installDesktop({ get_dashboard_state: () => NATIVE, use_reset_credit: () => NATIVE });
    renderApp(<Page />);
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "1 reset available" }));
    await user.click(await screen.findByRole("button", { name: "Use" }));
    await user.click(await screen.findByRole("button", { name: "Use credit" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(screen.queryByRole("dialog", { name: "Reset credits", hidden: true })).toBeNull();
  });
});
