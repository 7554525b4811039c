import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import { ResetCredits } from "../../app/quota/ResetCredits";
import { renderPage } from "../i18nTesting";
import { inTimeZone } from "../timeZone";

const codex = PREVIEW_STATE.connections.find((c) => c.id === "codex-default")!;

async function openConfirmation() {
  const user = userEvent.setup();
  await user.click(screen.getByRole("button", { name: "1 reset available" }));
  await user.click(await screen.findByRole("button", { name: "Use" }));
  return { user, dialog: await screen.findByRole("alertdialog") };
}

describe("reset credits", () => {
  it("draws nothing without credits", () => {
    const { container } = renderPage(<ResetCredits connection={{ ...codex, resetCredits: [] }} onUseReset={vi.fn()} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("asks before redeeming and redeems once", async () => {
    const onUseReset = vi.fn(async () => true);
    renderPage(<ResetCredits connection={codex} onUseReset={onUseReset} />);
    const { user, dialog } = await openConfirmation();
    expect(dialog).toHaveTextContent("grace@example.com");
    expect(dialog).toHaveTextContent("Credits left afterwards: 0.");
    await user.click(screen.getByRole("button", { name: "Use credit" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(onUseReset).toHaveBeenCalledTimes(1);
    expect(onUseReset).toHaveBeenCalledWith("codex-default", "credit-1");
  });

  it("refuses to close while the redemption runs, and stays after a failure", async () => {
    let finish!: (used: boolean) => void;
    const onUseReset = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    renderPage(<ResetCredits connection={codex} onUseReset={onUseReset} />);
    const { user, dialog } = await openConfirmation();
    // Two presses before the page has drawn the first one's busy state.
    const confirm = screen.getByRole("button", { name: "Use credit" });
    act(() => {
      confirm.click();
      confirm.click();
    });

    expect(dialog).toHaveAttribute("aria-busy", "true");
    expect(screen.getByRole("button", { name: "Cancel", hidden: true })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Use credit", hidden: true })).toBeDisabled();
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("alertdialog", { hidden: true })).toBeInTheDocument();

    await act(async () => finish(false));
    const stillOpen = screen.getByRole("alertdialog");
    expect(stillOpen).not.toHaveAttribute("aria-busy");
    expect(screen.getByRole("button", { name: "Use credit" })).toBeEnabled();
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(onUseReset).toHaveBeenCalledTimes(1);
  });
});

// On a New York clock, so a time taken as local instead of UTC shows.
describe("a reset credit's expiry", () => {
  inTimeZone("America/New_York");

  it.each([
    ["a time it cannot read as none", "next week", "No expiry"],
    ["a time without an offset in UTC", "2026-03-21T17:00:00", "Expires March 21, 2026 1:00 PM"],
  ])("shows %s", async (_name, expiresAt, shown) => {
    const credit = { id: "credit-1", title: "Rate limit reset", expiresAt };
    renderPage(<ResetCredits connection={{ ...codex, resetCredits: [credit] }} onUseReset={vi.fn()} />);
    await userEvent.click(screen.getByRole("button", { name: "1 reset available" }));
    const entry = (await screen.findByText("Rate limit reset")).closest("li") as HTMLElement;
    expect(entry).toHaveTextContent(shown);
  });
});
