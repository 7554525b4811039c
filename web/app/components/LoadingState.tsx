import styles from "./LoadingState.module.css";

// Shown while no dashboard state is held: a spinning circular loader, centred.
export function LoadingState() {
  return (
    <div className={styles.root} role="status" aria-busy="true">
      <svg className={styles.loader} viewBox="0 0 24 24" aria-hidden="true">
        <circle cx="12" cy="12" r="9" />
      </svg>
    </div>
  );
}
