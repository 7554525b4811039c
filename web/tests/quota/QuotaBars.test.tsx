import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { QuotaWindow } from "../../app/bridge/records";
import { QuotaBars } from "../../app/quota/QuotaBars";
import { renderPage } from "../i18nTesting";

function row(label: string) {
  return screen.getByTitle(label).closest("[data-level]") as HTMLElement;
}

describe("quota rows", () => {
  it("draws each kind of window as it should read", () => {
    const inTwoHours = new Date(Date.now() + 2 * 3_600_000 + 20_000).toISOString();
    const windows: QuotaWindow[] = [
      { key: "s", label: "Session", usedPercent: 99.6, resetsAt: inTwoHours },
      { key: "w", label: "Weekly", usedPercent: 75 },
      { key: "u", label: "Pool", usedPercent: 0, unlimited: true, paid: true },
      { key: "b", label: "Balance", usedPercent: 0, paid: true, amount: { total: 12.5, unit: "USD" } },
      { key: "p", label: "Extra", usedPercent: 100, paid: true, amount: { used: 50, total: 50, unit: "USD" } },
    ];
    renderPage(<QuotaBars windows={windows} />);

    expect(row("Session")).toHaveAttribute("data-level", "danger");
    expect(row("Session")).toHaveTextContent("0%");
    expect(row("Session")).toHaveTextContent("2h 0m");
    expect(within(row("Session")).getByRole("meter")).toHaveAttribute("aria-valuenow", "0");

    expect(row("Weekly")).toHaveAttribute("data-level", "warning");
    expect(row("Weekly")).toHaveTextContent("25%—");

    expect(within(row("Pool")).queryByRole("meter")).toBeNull();
    expect(row("Pool")).toHaveTextContent("Unlimited");

    expect(row("Balance")).toHaveTextContent("$12.50 balance");
    expect(row("Balance")).not.toHaveTextContent("%");

    // Used up and paid, with no reset to wait for: nothing in the reset column.
    expect(row("Extra")).toHaveTextContent("Extra0%$50.00 of $50.00");
  });

  it("pins a window only where pins are offered", async () => {
    const onPin = vi.fn();
    const windows: QuotaWindow[] = [
      { key: "s", label: "Session", usedPercent: 10 },
      { key: "w", label: "Weekly", usedPercent: 20 },
    ];
    const { unmount } = renderPage(<QuotaBars windows={windows} size="sm" pinnedKey="w" onPin={onPin} />);
    // Each pin names its window, so a person can tell them apart.
    expect(screen.getByRole("button", { name: "Weekly shown in the menu bar" })).toHaveAttribute("aria-pressed", "true");
    await userEvent.click(screen.getByRole("button", { name: "Show Session in the menu bar" }));
    expect(onPin).toHaveBeenCalledWith("s");
    unmount();
    renderPage(<QuotaBars windows={windows} />);
    expect(screen.queryByRole("button")).toBeNull();
  });
});
