import type { ProviderConnection } from "../bridge/records";

// What a person can do with one connection; a missing action removes its control.
export interface ConnectionActions {
  onRefresh?: (connectionId: string) => void;
  onRename?: (connection: ProviderConnection) => void;
  onBars?: (connection: ProviderConnection) => void;
  onAlerts?: (connection: ProviderConnection) => void;
  onAutoPing?: (connection: ProviderConnection) => void;
  onEnabledChange?: (connectionId: string, enabled: boolean) => void;
  onRemove?: (connectionId: string) => void;
  onUseReset?: (connectionId: string, creditId: string) => Promise<boolean>;
}

export function hasAnyAlert(connection: ProviderConnection): boolean {
  const { lowQuota, resetSoon, resetHappened } = connection.alerts;
  return lowQuota || resetSoon || resetHappened;
}
