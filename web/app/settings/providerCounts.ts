import type { DashboardState, Provider } from "../bridge/records";
import { PROVIDER_ORDER } from "../dashboard/connections";

export interface ProviderCounts {
  connected: number;
  attention: number;
}

// A connection that needs a sign-in is both connected and in need of attention.
export function providerCounts(state: DashboardState, provider: Provider): ProviderCounts {
  const enabled = state.connections.filter((c) => c.provider === provider && c.enabled);
  return {
    connected: enabled.filter((c) => c.status !== "error").length,
    attention: enabled.filter((c) => c.status === "needs_login" || c.status === "error").length,
  };
}

// Providers with any connection first, each part in the usual order.
export function orderedProviders(state: DashboardState): Provider[] {
  const has = (provider: Provider) => state.connections.some((c) => c.provider === provider);
  return [...PROVIDER_ORDER.filter(has), ...PROVIDER_ORDER.filter((provider) => !has(provider))];
}
