// How long until a window resets, and the day it does.
import dayjs from "dayjs";
import type { TFunction } from "i18next";
import { getDayjsLocale } from "../i18n/locales";
import { readTime } from "./timeText";

const MINUTES_PER_DAY = 1440;

export function formatCountdown(t: TFunction, resetsAt: string | undefined, now: number = Date.now()): string | undefined {
  const at = readTime(resetsAt);
  if (at === undefined) return undefined;
  const minutesLeft = Math.round((at - now) / 60_000);
  if (minutesLeft <= 0) return t("Quota.Reset.Now");
  const days = Math.floor(minutesLeft / MINUTES_PER_DAY);
  const hours = Math.floor((minutesLeft % MINUTES_PER_DAY) / 60);
  const minutes = minutesLeft % 60;
  if (days > 0) return t("Quota.Reset.InDaysHours", { days, hours });
  if (hours > 0) return t("Quota.Reset.InHoursMinutes", { hours, minutes });
  return t("Quota.Reset.InMinutes", { minutes });
}

// Nothing for a time that cannot be read, never "Invalid Date".
export function formatResetDate(time: string | undefined, language: string): string | undefined {
  const at = readTime(time);
  return at === undefined ? undefined : dayjs(at).locale(getDayjsLocale(language)).format("LLL");
}
