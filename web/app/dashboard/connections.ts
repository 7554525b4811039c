// What every view says about a connection.
import type { Provider, ProviderConnection, QuotaWindow } from "../bridge/records";

// Brand names, the same in every language.
export const PROVIDER_NAMES: Record<Provider, string> = {
  claude: "Claude Code",
  codex: "Codex",
  "gemini-cli": "Gemini CLI",
  copilot: "GitHub Copilot",
  cursor: "Cursor",
};

export const PROVIDER_ORDER: readonly Provider[] = ["claude", "codex", "gemini-cli", "copilot", "cursor"];

export function providerName(provider: string): string {
  return PROVIDER_NAMES[provider as Provider] ?? provider;
}

export function accountLabel(connection: ProviderConnection): string {
  const candidates = [
    connection.customLabel,
    connection.identity?.displayName,
    connection.identity?.providerUserId,
    connection.label,
  ];
  return candidates.find((text) => text !== undefined && text !== "") ?? "";
}

export function connectionTitle(connection: ProviderConnection): string {
  return `${providerName(connection.provider)} ${accountLabel(connection)}`;
}

export function visibleWindows(connection: ProviderConnection): QuotaWindow[] {
  const hidden = new Set(connection.hiddenWindows ?? []);
  return connection.windows.filter((window) => !hidden.has(window.key));
}
