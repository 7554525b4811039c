"use client";

import { useTranslation } from "react-i18next";
import { ProviderIcon } from "../ui/ProviderIcon";
import { PROVIDER_NAMES, PROVIDER_ORDER } from "./connections";
import { FilterSelect } from "./FilterSelect";
import type { FilterState } from "./filters";
import styles from "./views.module.css";

export function QuotaFilters({
  state,
  onChange,
  compact = false,
}: {
  state: FilterState;
  onChange: (change: Partial<FilterState>) => void;
  compact?: boolean;
}) {
  const { t } = useTranslation();
  const providers = [
    { value: "all", label: t("Quota.AllProviders"), shortLabel: t("Quota.All") },
    ...PROVIDER_ORDER.map((provider) => ({
      value: provider,
      label: PROVIDER_NAMES[provider],
      icon: <ProviderIcon provider={provider} size={16} />,
    })),
  ];
  const sorts = [
    { value: "expiring", label: t("Quota.Sort.Expiring") },
    { value: "least-left", label: t("Quota.Sort.LeastLeft") },
    { value: "most-left", label: t("Quota.Sort.MostLeft") },
    { value: "name", label: t("Quota.Sort.Name") },
  ];
  return (
    <div className={styles.filters}>
      <FilterSelect
        label={t("Quota.FilterProvider")}
        value={state.provider}
        options={providers}
        compact={compact}
        onChange={(provider) => onChange({ provider: provider as FilterState["provider"] })}
      />
      <FilterSelect
        label={t("Quota.FilterSort")}
        value={state.sort}
        options={sorts}
        compact={compact}
        onChange={(sort) => onChange({ sort: sort as FilterState["sort"] })}
      />
    </div>
  );
}
