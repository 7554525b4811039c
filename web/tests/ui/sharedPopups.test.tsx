import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { FilterSelect } from "../../app/dashboard/FilterSelect";
import { Button } from "../../app/ui/Button";
import { TooltipLabel } from "../../app/ui/TooltipLabel";
import { renderPage } from "../i18nTesting";

const options = [
  { value: "all", label: "All providers", shortLabel: "All" },
  { value: "codex", label: "Codex" },
];

describe("one tooltip for every label of the page", () => {
  it.each([
    ["hover", (user: ReturnType<typeof userEvent.setup>, name: string) => user.hover(screen.getByRole("button", { name }))],
    ["focus", (_user: ReturnType<typeof userEvent.setup>, name: string) => Promise.resolve(screen.getByRole("button", { name }).focus())],
  ])("shows the label of the button reached by %s", async (_how, reach) => {
    const user = userEvent.setup();
    renderPage(
      <>
        <TooltipLabel label="Refresh quotas">
          <Button aria-label="Refresh">r</Button>
        </TooltipLabel>
        <TooltipLabel label="Open dashboard">
          <Button aria-label="Dashboard">d</Button>
        </TooltipLabel>
      </>,
    );
    await reach(user, "Refresh");
    expect(await screen.findByText("Refresh quotas")).toBeInTheDocument();
    await user.unhover(screen.getByRole("button", { name: "Refresh" }));
    await reach(user, "Dashboard");
    expect(await screen.findByText("Open dashboard")).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText("Refresh quotas")).toBeNull());
  });
});

describe("a filter select built when it is reached", () => {
  it("shows the chosen option before it is built", () => {
    renderPage(<FilterSelect label="Filter by provider" value="codex" options={options} onChange={vi.fn()} />);
    const standIn = screen.getByRole("combobox", { name: "Filter by provider" });
    expect(standIn).toHaveTextContent("Codex");
    expect(standIn).toHaveAttribute("aria-expanded", "false");
  });

  it("opens and chooses once the pointer has come over it", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    renderPage(<FilterSelect label="Filter by provider" value="all" options={options} onChange={onChange} />);
    await user.hover(screen.getByRole("combobox", { name: "Filter by provider" }));
    await user.click(screen.getByRole("combobox", { name: "Filter by provider" }));
    await user.click(await screen.findByRole("option", { name: "Codex" }));
    expect(onChange).toHaveBeenCalledWith("codex");
  });

  it("keeps the keyboard's focus on the select it builds", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    renderPage(<FilterSelect label="Filter by provider" value="all" options={options} compact onChange={onChange} />);
    await user.tab();
    const trigger = screen.getByRole("combobox", { name: "Filter by provider" });
    await waitFor(() => expect(trigger).toHaveFocus());
    expect(trigger).toHaveTextContent("All");
    await user.keyboard("{ArrowDown}");
    await user.click(await screen.findByRole("option", { name: "Codex" }));
    expect(onChange).toHaveBeenCalledWith("codex");
  });
});
