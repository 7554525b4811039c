import type { ReactNode } from "react";
import styles from "./SettingRow.module.css";

// A titled block of the settings page; `plain` leaves out the rounded surface.
export function SettingGroup({
  title,
  description,
  plain = false,
  children,
}: {
  title: string;
  description?: string;
  plain?: boolean;
  children: ReactNode;
}) {
  return (
    <section className={styles.group} aria-label={title}>
      <div className={styles.groupHeader}>
        <h2 className={styles.groupTitle}>{title}</h2>
        {description ? <p className={styles.subText}>{description}</p> : null}
      </div>
      {plain ? children : <div className={styles.groupBody}>{children}</div>}
    </section>
  );
}
