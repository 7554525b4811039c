import clsx from "clsx";
import { createContext, useContext, useState, type ComponentProps, type ComponentType, type HTMLAttributes } from "react";
import styles from "./Dialog.module.css";
import { styled } from "./styled";

export type DialogSize = "sm" | "md" | "lg" | "xl";

interface DialogLook {
  size: DialogSize;
  disableInteractions: boolean;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;

interface Primitive {
  Root: AnyComponent;
  Portal: AnyComponent;
  Backdrop: AnyComponent;
  Popup: AnyComponent;
  Title: AnyComponent;
  Description: AnyComponent;
  Close: AnyComponent;
}

function plain(className: string) {
  return function Part({ className: extra, ...props }: HTMLAttributes<HTMLDivElement>) {
    return <div {...props} className={clsx(className, extra)} />;
  };
}

// Dialog and AlertDialog are drawn alike; only the primitive differs.
export function dialogParts<P extends Primitive>(primitive: P) {
  const Look = createContext<DialogLook>({ size: "md", disableInteractions: false });

  function Root({
    size = "md",
    disableInteractions = false,
    ...props
  }: ComponentProps<P["Root"]> & Partial<DialogLook>) {
    const Base = primitive.Root;
    // A closed root keeps a whole state machine alive: a dialog opened by its
    // caller is built when it first opens, then kept for its closing animation.
    const [built, setBuilt] = useState(props.open !== false);
    if (props.open && !built) setBuilt(true);
    if (!built) return null;
    return (
      <Look.Provider value={{ size, disableInteractions }}>
        <Base {...props} />
      </Look.Provider>
    );
  }

  function Popup({ className, ...props }: ComponentProps<P["Popup"]> & { className?: string }) {
    const { size, disableInteractions } = useContext(Look);
    const Base = primitive.Popup;
    return (
      <Base
        {...props}
        data-size={size}
        data-interactions-disabled={disableInteractions ? "" : undefined}
        aria-busy={disableInteractions || undefined}
        inert={disableInteractions || undefined}
        className={clsx(styles.popup, className)}
      />
    );
  }

  return {
    Root,
    Portal: primitive.Portal,
    Backdrop: styled(primitive.Backdrop, styles.backdrop),
    Popup,
    Header: plain(styles.header),
    Body: plain(styles.body),
    Footer: plain(styles.footer),
    Title: styled(primitive.Title, styles.title, { render: <h3 /> } as never),
    Description: styled(primitive.Description, styles.description),
    Close: primitive.Close,
  };
}
