import { useEffect, useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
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
const TEXT_INPUTS = ['text', 'search', 'email', 'url', 'tel', 'password', 'number'];
const FIELD = [
  'input:not([type])',
  ...TEXT_INPUTS.map((t) => `input[type="${t}"]`),
  'textarea',
  'select',
  '[contenteditable="true"]',
].join(', ');

/** Marks what this frame made inert, so that closing gives back only that. */
const BEHIND = 'data-behind-modal';
/** Body layers that stay live over a modal (the notices) carry this attribute. */
const OVER_MODALS = 'data-over-modals';

/** The focused element; null when the focus is on the page itself. */
function focused(): HTMLElement | null {
  const now = document.activeElement;
  return now instanceof HTMLElement && now !== document.body ? now : null;
}

const shown = (el: HTMLElement) => (typeof el.checkVisibility === 'function' ? el.checkVisibility() : true);

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hasAttribute('data-focus-skip') && shown(el));
}

/** Where focus goes when a frame opens: the marked control, else its first field, else its primary button, else its first control. */
function initialFocus(box: HTMLElement): HTMLElement {
  const list = focusables(box);
  return (
    box.querySelector<HTMLElement>('[autofocus], [data-autofocus]') ??
    list.find((el) => el.matches(FIELD)) ??
    list.find((el) => el.matches('.btn-primary')) ??
    list.find((el) => !el.classList.contains('dialog-close')) ??
    box
  );
}

/** The open frames in the order they opened (each one's backdrop is appended to the body). */
function openFrames(leaving?: Element | null): HTMLElement[] {
  return [...document.body.children].filter((el): el is HTMLElement => el instanceof HTMLElement && el.classList.contains('dialog-backdrop') && el !== leaving);
}

/**
 * Everything in the body before the topmost frame is behind it (the page and lower frames): inert and
 * hidden from assistive technology. Layers opened from the frame (menus, tooltips) come after it and stay live.
 */
function syncBackground(leaving?: Element | null): void {
  const frames = openFrames(leaving);
  const top = frames[frames.length - 1];
  for (const el of [...document.body.children]) {
    if (!(el instanceof HTMLElement) || el === leaving) continue;
    const behind = !!top && el !== top && !el.hasAttribute(OVER_MODALS) && !!(el.compareDocumentPosition(top) & Node.DOCUMENT_POSITION_FOLLOWING);
    if (behind && !el.hasAttribute(BEHIND) && !el.hasAttribute('inert')) {
      el.setAttribute(BEHIND, el.getAttribute('aria-hidden') ?? '');
      el.setAttribute('inert', '');
      el.setAttribute('aria-hidden', 'true');
    } else if (!behind && el.hasAttribute(BEHIND)) {
      const hidden = el.getAttribute(BEHIND);
      el.removeAttribute(BEHIND);
      el.removeAttribute('inert');
      if (hidden) el.setAttribute('aria-hidden', hidden);
      else el.removeAttribute('aria-hidden');
    }
  }
}

/**
 * The one modal frame: a dimmed backdrop and a centred dialog. The page behind it is inert. Escape
 * closes the topmost frame wherever the focus is; a click on the backdrop closes it too. Focus moves
 * inside on open, Tab and Shift+Tab cycle inside, focus that falls to the page comes back, and on
 * close it returns to the control that had it before.
 */
export function Dialog({ open, onClose, ariaLabel, title, children, footer, width, className, closeLabel }: Props) {
  const backdrop = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // The control that had the focus before the frame opened; read while rendering the opening, before
  // a field inside takes the focus.
  const opener = useRef<HTMLElement | null>(null);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current) opener.current = focused();
  wasOpen.current = open;

  useLayoutEffect(() => {
    if (!open) return;
    const frame = backdrop.current;
    syncBackground();
    return () => syncBackground(frame);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const frame = backdrop.current;
    const el = box.current;
    if (!frame || !el) return;
    const isTop = () => {
      const frames = openFrames();
      return frames[frames.length - 1] === frame;
    };
    // An opener that went away meanwhile (a menu item) hands over to what has the focus now (the menu's button).
    const atStart = focused();
    const fallback = atStart && !el.contains(atStart) ? atStart : null;
    if (!el.contains(document.activeElement)) initialFocus(el).focus();

    // Focus that fell to the page (a focused button became disabled or went away) comes back to the frame.
    const recover = () => {
      if (isTop() && !focused()) el.focus();
    };
    let pending: ReturnType<typeof setTimeout> | undefined;
    const recoverSoon = () => {
      clearTimeout(pending);
      pending = setTimeout(recover, 0);
    };
    const onFocusOut = (e: FocusEvent) => {
      if (!e.relatedTarget) recoverSoon();
    };
    const watch = new MutationObserver(recover);
    watch.observe(el, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled', 'hidden'] });
    el.addEventListener('focusout', onFocusOut);

    const onKeyDown = (e: KeyboardEvent) => {
      if (e.defaultPrevented || !isTop()) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        closeRef.current();
        return;
      }
      // WebKitGTK names Shift+Tab (the ISO_Left_Tab key) "Unidentified"; its code is still Tab.
      if (e.key !== 'Tab' && e.code !== 'Tab') return;
      const active = focused();
      // A layer opened from the frame (a menu) handles its own keys.
      if (active && !el.contains(active) && frame.compareDocumentPosition(active) & Node.DOCUMENT_POSITION_FOLLOWING) return;
      const list = focusables(el);
      const first = list[0];
      const last = list[list.length - 1];
      let to: HTMLElement | undefined;
      if (!first || !last) to = el;
      else if (!active || active === el || !el.contains(active)) to = e.shiftKey ? last : first;
      else if (e.shiftKey && active === first) to = last;
      else if (!e.shiftKey && active === last) to = first;
      if (!to) return;
      e.preventDefault();
      to.focus();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      el.removeEventListener('focusout', onFocusOut);
      watch.disconnect();
      clearTimeout(pending);
      const back = [opener.current, fallback].find((c) => c?.isConnected);
      const now = focused();
      // Back to the opener, unless the user has already moved on to something else.
      if (back && (!now || el.contains(now))) back.focus();
    };
  }, [open]);

  if (!open) return null;

  const style: CSSProperties | undefined = width !== undefined ? { width } : undefined;
  return createPortal(
    <div
      ref={backdrop}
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
