// The newest item of the Codex reset feed worth a banner, and the feed's one
// cache per window.
import type { TFunction } from "i18next";
import { getCodexResetsStatus } from "../bridge/commands";
import type { CodexResetsStatus } from "../bridge/records";
import { readTime } from "./timeText";

export type NewsKind = "watch" | "reset" | "banked";

export interface NewsItem {
  kind: NewsKind;
  time: string;
  at: number;
  percent?: number;
  window?: string;
  sourceUrl?: string;
}

const HOUR_MS = 3_600_000;
export const NEWS_MAX_AGE_MS = 72 * HOUR_MS;
export const STATUS_FRESH_MS = 600_000;

export function pickResetNews(status: CodexResetsStatus, now: number): NewsItem | undefined {
  const items: NewsItem[] = [];
  const watch = status.activeWatch;
  if (watch && (readTime(watch.expiresAt) ?? Number.NaN) > now) {
    items.push({
      kind: "watch",
      time: watch.observedAt,
      at: readTime(watch.observedAt) ?? Number.NaN,
      percent: watch.resetChancePercent,
      window: watch.forecastWindow || undefined,
      sourceUrl: watch.sourceUrl,
    });
  }
  const reset = status.latestReset;
  if (reset) {
    items.push({
      kind: reset.resetType === "banked" ? "banked" : "reset",
      time: reset.announcedAt,
      at: readTime(reset.announcedAt) ?? Number.NaN,
      sourceUrl: reset.sourceUrl,
    });
  }
  const kept = items.filter(
    (item) => !Number.isNaN(item.at) && (item.kind === "watch" || now - item.at < NEWS_MAX_AGE_MS),
  );
  return kept.reduce<NewsItem | undefined>((latest, item) => (!latest || item.at > latest.at ? item : latest), undefined);
}

export function formatNewsAge(at: number, now: number, language: string): string {
  const hours = (now - at) / HOUR_MS;
  if (hours < 24) {
    return new Intl.RelativeTimeFormat(language, { numeric: "always" }).format(-Math.max(0, Math.round(hours)), "hour");
  }
  return new Intl.RelativeTimeFormat(language, { numeric: "auto" }).format(-Math.round(hours / 24), "day");
}

// The banner's one line.
export function newsText(t: TFunction, item: NewsItem, now: number, language: string) {
  const ago = formatNewsAge(item.at, now, language);
  if (item.kind === "reset") return t("Quota.News.Reset", { ago });
  if (item.kind === "banked") return t("Quota.News.Banked", { ago });
  const base =
    item.percent === undefined ? t("Quota.News.WatchNoPercent") : t("Quota.News.Watch", { percent: item.percent });
  return item.window ? `${base} ${item.window}` : base;
}

// A stored mark that is missing counts as the instant 0; one that is no time dismisses nothing.
export function dismissedBefore(mark: string | null): number {
  if (mark === null) return 0;
  return readTime(mark) ?? Number.NEGATIVE_INFINITY;
}

interface StatusCache {
  status?: CodexResetsStatus;
  receivedAt: number;
  inFlight?: Promise<CodexResetsStatus | undefined>;
}

const cache: StatusCache = { receivedAt: 0 };

// Every banner of the window shares one request; a failure is dropped and
// leaves the cache as it was.
export function resetsStatus(now: number = Date.now()): Promise<CodexResetsStatus | undefined> {
  if (cache.status && now - cache.receivedAt < STATUS_FRESH_MS) return Promise.resolve(cache.status);
  if (!cache.inFlight) {
    cache.inFlight = getCodexResetsStatus()
      .then(
        (status) => {
          cache.status = status;
          cache.receivedAt = Date.now();
          return status;
        },
        () => undefined,
      )
      .finally(() => {
        cache.inFlight = undefined;
      });
  }
  return cache.inFlight;
}

export function forgetResetsStatus(): void {
  cache.status = undefined;
  cache.receivedAt = 0;
  cache.inFlight = undefined;
}
