// The records the native side sends, in their JSON forms.

export type Provider = "claude" | "codex" | "gemini-cli" | "copilot" | "cursor";
export type ConnectionStatus = "ready" | "stale" | "needs_login" | "error";
export type UpdateChannel = "stable" | "nightly";

export interface QuotaAmount {
  used?: number;
  total: number;
  unit?: string;
  overage?: number;
}

export interface QuotaWindow {
  key: string;
  label: string;
  usedPercent: number;
  resetsAt?: string;
  unlimited?: boolean;
  amount?: QuotaAmount;
  paid?: boolean;
}

export interface ResetCredit {
  id: string;
  title?: string;
  grantedAt?: string;
  expiresAt?: string;
}

export interface RemoteIdentity {
  providerUserId?: string;
  displayName?: string;
  plan?: string;
}

export interface ConnectionAlerts {
  lowQuota: boolean;
  resetSoon: boolean;
  resetHappened: boolean;
}

export interface AutoPingState {
  enabled: boolean;
  lastPingAt?: string;
  lastError?: string;
}

export interface ProviderConnection {
  id: string;
  provider: Provider;
  label: string;
  sourceLocator: string;
  enabled: boolean;
  status: ConnectionStatus | string;
  source: string;
  lastUpdatedAt?: string;
  lastError?: string;
  customLabel?: string;
  identity?: RemoteIdentity;
  alerts: ConnectionAlerts;
  autoPing: AutoPingState;
  windows: QuotaWindow[];
  hiddenWindows?: string[];
  resetCredits?: ResetCredit[];
}

export interface TraySummary {
  connectionId: string;
  windowKey: string;
}

export interface AppSettings {
  showMenuBarItem: boolean;
  traySummary?: TraySummary;
  updateChannel: UpdateChannel;
  telemetryEnabled: boolean;
}

export interface DashboardState {
  mode: "native" | "preview";
  connections: ProviderConnection[];
  refreshedAt?: string;
  settings: AppSettings;
}

export interface LoginStart {
  sessionId: string;
  provider: Provider;
  url: string;
  userCode?: string;
  acceptsManualCode: boolean;
}

export interface ResetNews {
  id: string;
  announcedAt: string;
  resetType: string;
  text: string;
  sourceUrl?: string;
}

export interface ResetWatch {
  level: string;
  resetChancePercent?: number;
  forecastWindow: string;
  observedAt: string;
  expiresAt: string;
  text: string;
  sourceUrl?: string;
}

export interface ResetStats {
  total: number;
  lastResetAt?: string;
  daysSinceLast?: number;
  avgIntervalDays?: number;
}

export interface CodexResetsStatus {
  latestReset?: ResetNews;
  activeWatch?: ResetWatch;
  stats: ResetStats;
  siteUrl: string;
  fetchedAt: string;
}

// What the native side reports about the desktop it runs on.
export interface PlatformInfo {
  os?: string;
  composited: boolean;
  systemTitleBar: boolean;
  // Whether the desktop draws a material (a blur) behind the popover's window.
  nativeMaterial: boolean;
}
