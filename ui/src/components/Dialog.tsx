import { useEffect, useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { X } from 'lucide-react';

interface Props {
  open: boolean;
  onClose: () => void;
  ariaLabel: string;
  title?: ReactNode;
  children: ReactNode;
  footer?: ReactNode;
  width?: number | string;
  className?: string;
  /** Accessible name of the corner close button; without it there is no such button. */
  closeLabel?: string;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hasAttribute('data-focus-skip'));
}

/**
 * The one modal frame: a dimmed backdrop and a centred dialog. A click on the backdrop or Escape
 * closes it; focus moves inside on open, stays inside while Tab cycles, and returns on close.
 */
export function Dialog({ open, onClose, ariaLabel, title, children, footer, width, className, closeLabel }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    const el = box.current;
    if (el && !el.contains(document.activeElement)) {
      const autofocus = el.querySelector<HTMLElement>('[autofocus], [data-autofocus]');
      (autofocus ?? focusables(el).find((f) => !f.classList.contains('dialog-close')) ?? el).focus();
    }
    return () => {
      if (previous && document.contains(previous)) previous.focus();
    };
  }, [open]);

  if (!open) return null;

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape' && !e.defaultPrevented) {
      e.stopPropagation();
      e.preventDefault();
      closeRef.current();
      return;
    }
    if (e.key === 'Tab' && box.current) {
      const list = focusables(box.current);
      if (list.length === 0) {
        e.preventDefault();
        return;
      }
      const first = list[0]!;
      const last = list[list.length - 1]!;
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    }
  };

  const style: CSSProperties | undefined = width !== undefined ? { width } : undefined;
  return createPortal(
    <div
      className="dialog-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) closeRef.current();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel}
        tabIndex={-1}
        className={['dialog', className].filter(Boolean).join(' ')}
        style={style}
        onKeyDown={onKeyDown}
      >
        {(title || closeLabel) && (
          <div className="dialog-header">
            {title && <div className="dialog-title">{title}</div>}
            {closeLabel && (
              <button type="button" className="icon-btn icon-btn-sm dialog-close" aria-label={closeLabel} onClick={() => closeRef.current()}>
                <X size={16} aria-hidden="true" />
              </button>
            )}
          </div>
        )}
        <div className="dialog-body">{children}</div>
        {footer && <div className="dialog-footer">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
