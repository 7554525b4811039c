import { LoaderCircle } from "lucide-react";
import styles from "./LoadingState.module.css";

// Shown while no dashboard state is held: a turning circular loader, centred.
export function LoadingState() {
  return (
    <div className={styles.root} role="status" aria-busy="true">
      <LoaderCircle className={styles.loader} size={24} aria-hidden="true" />
    </div>
  );
}
