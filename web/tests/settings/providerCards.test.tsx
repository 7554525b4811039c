import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState, ProviderConnection } from "../../app/bridge/records";
import { ProvidersSection } from "../../app/settings/ProvidersSection";
import { orderedProviders, providerCounts } from "../../app/settings/providerCounts";
import i18n from "../../app/i18n/languageSetup";
import { renderPage } from "../i18nTesting";

const SAMPLE = PREVIEW_STATE.connections[0];

function account(id: string, change: Partial<ProviderConnection>): ProviderConnection {
  return { ...structuredClone(SAMPLE), id, ...change };
}

function holding(connections: ProviderConnection[]): DashboardState {
  return { ...structuredClone(PREVIEW_STATE), connections };
}

describe("provider counts", () => {
  it.each([
    { name: "a ready and a signed-out account", statuses: ["ready", "needs_login"], enabled: [true, true], counts: [2, 1] },
    { name: "a failing account", statuses: ["error"], enabled: [true], counts: [0, 1] },
    { name: "a stale account", statuses: ["stale"], enabled: [true], counts: [1, 0] },
    { name: "switched-off accounts", statuses: ["needs_login", "error"], enabled: [false, false], counts: [0, 0] },
  ])("for $name", ({ statuses, enabled, counts }) => {
    const state = holding(
      statuses.map((status, index) => account(`claude-${index}`, { provider: "claude", status, enabled: enabled[index] })),
    );
    const { connected, attention } = providerCounts(state, "claude");
    expect([connected, attention]).toEqual(counts);
  });

  it.each([
    { name: "nothing connected", providers: [], order: ["claude", "codex", "gemini-cli", "copilot", "cursor"] },
    { name: "a Codex account", providers: ["codex"], order: ["codex", "claude", "gemini-cli", "copilot", "cursor"] },
    {
      name: "switched-off Cursor and Gemini accounts",
      providers: ["cursor", "gemini-cli"],
      order: ["gemini-cli", "cursor", "claude", "codex", "copilot"],
    },
  ] as const)("put connected providers first with $name", ({ providers, order }) => {
    const state = holding(providers.map((provider) => account(provider, { provider, enabled: false })));
    expect(orderedProviders(state)).toEqual(order);
  });
});

describe("the providers section", () => {
  it("shows the badges of a provider and opens it", async () => {
    const onOpen = vi.fn();
    const state = holding([
      account("a", { provider: "copilot", status: "ready" }),
      account("b", { provider: "copilot", status: "needs_login" }),
    ]);
    renderPage(<ProvidersSection state={state} onOpenProvider={onOpen} />);
    const cards = screen.getAllByRole("button");
    expect(cards.map((card) => card.textContent)).toEqual([
      "GitHub Copilot2 connected1 needs attention",
      "Claude Code",
      "Codex",
      "Gemini CLI",
      "Cursor",
    ]);
    await userEvent.click(within(cards[0]).getByText("GitHub Copilot"));
    expect(onOpen).toHaveBeenCalledWith("copilot");
  });
});

describe("the badges' counts", () => {
  it.each([
    { language: "en-US", statuses: ["needs_login"], badges: ["1 connected", "1 needs attention"] },
    { language: "en-US", statuses: ["needs_login", "error"], badges: ["1 connected", "2 need attention"] },
    { language: "pt-BR", statuses: ["needs_login"], badges: ["1 conectada", "1 precisa de atenção"] },
    { language: "pt-BR", statuses: ["needs_login", "needs_login"], badges: ["2 conectadas", "2 precisam de atenção"] },
    { language: "it-IT", statuses: ["ready", "needs_login"], badges: ["2 collegati", "1 richiede attenzione"] },
    { language: "ja-JP", statuses: ["needs_login"], badges: ["1件接続済み", "1件要対応"] },
  ])("take the $language form for $statuses", async ({ language, statuses, badges }) => {
    const state = holding(statuses.map((status, index) => account(`c${index}`, { provider: "claude", status })));
    await act(() => i18n.changeLanguage(language));
    try {
      renderPage(<ProvidersSection state={state} onOpenProvider={() => {}} />);
      const card = screen.getAllByRole("button")[0];
      for (const badge of badges) expect(within(card).getByText(badge)).toBeInTheDocument();
    } finally {
      await act(() => i18n.changeLanguage("en-US"));
    }
  });
});
