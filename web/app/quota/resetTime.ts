// How long until a window resets, and the day it does.
import dayjs from "dayjs";
import type { TFunction } from "i18next";
import { getDayjsLocale } from "../i18n/locales";
import { readTime } from "./timeText";

const MINUTES_PER_DAY = 1440;

// The countdown's text, and whether the reset is due (then the text is "Resets now").
function countdown(t: TFunction, resetsAt: string | undefined, now: number): { text: string; due: boolean } | undefined {
  const at = readTime(resetsAt);
  if (at === undefined) return undefined;
  const minutesLeft = Math.round((at - now) / 60_000);
  if (minutesLeft <= 0) return { text: t("Quota.Reset.Now"), due: true };
  const days = Math.floor(minutesLeft / MINUTES_PER_DAY);
  const hours = Math.floor((minutesLeft % MINUTES_PER_DAY) / 60);
  const minutes = minutesLeft % 60;
  if (days > 0) return { text: t("Quota.Reset.InDaysHours", { days, hours }), due: false };
  if (hours > 0) return { text: t("Quota.Reset.InHoursMinutes", { hours, minutes }), due: false };
  return { text: t("Quota.Reset.InMinutes", { minutes }), due: false };
}

export function formatCountdown(t: TFunction, resetsAt: string | undefined, now: number = Date.now()): string | undefined {
  return countdown(t, resetsAt, now)?.text;
}

// The countdown inside a "resets in" text; a due reset has no time left to
// wrap and reads as the countdown's own "Resets now".
export function formatResetsIn(t: TFunction, resetsAt: string | undefined, now: number = Date.now()): string | undefined {
  const left = countdown(t, resetsAt, now);
  if (!left) return undefined;
  return left.due ? left.text : t("Bars.Resets", { time: left.text });
}

// Nothing for a time that cannot be read, never "Invalid Date".
export function formatResetDate(time: string | undefined, language: string): string | undefined {
  const at = readTime(time);
  return at === undefined ? undefined : dayjs(at).locale(getDayjsLocale(language)).format("LLL");
}
