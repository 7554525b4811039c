// The line under a bar for windows counted in units.
import type { TFunction } from "i18next";
import type { QuotaAmount } from "../bridge/records";

export interface AmountParts {
  main: string;
  // " · " and this, in the warning colour, when the window is over its limit.
  overage?: string;
}

// A three-letter capital code is an ISO 4217 currency.
export function currencyOf(unit: string | undefined): string | undefined {
  return unit !== undefined && /^[A-Z]{3}$/.test(unit) ? unit : undefined;
}

export function formatAmount(t: TFunction, amount: QuotaAmount, language: string): AmountParts {
  const currency = currencyOf(amount.unit);
  const format = new Intl.NumberFormat(
    language,
    currency ? { style: "currency", currency } : { maximumFractionDigits: 0 },
  );
  const number = (value: number) => format.format(value);
  const main =
    amount.used === undefined
      ? t("Quota.Balance", { balance: number(amount.total) })
      : t("Quota.Amount", {
          used: number(amount.used),
          total: number(amount.total),
          unit: currency ? "" : (amount.unit ?? ""),
        }).trim();
  if (!(amount.overage !== undefined && amount.overage > 0)) return { main };
  let overage = t("Quota.Overage", { overage: number(amount.overage) });
  // One credit counts one cent.
  if (amount.unit === "credits") {
    const dollars = new Intl.NumberFormat(language, { style: "currency", currency: "USD" });
    overage += ` (${dollars.format(amount.overage * 0.01)})`;
  }
  return { main, overage };
}
