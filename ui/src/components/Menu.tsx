import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Check, ChevronRight } from 'lucide-react';
import { Tooltip } from './Tooltip';

export interface MenuItem {
  label?: string;
  action?: () => void;
  separator?: boolean;
  danger?: boolean;
  /** One level of submenu, opened on hover or ArrowRight. */
  children?: MenuItem[];
  /** Key text shown at the right; a label only. */
  shortcut?: string;
  /** Runs the action without closing the menu. */
  keepOpen?: boolean;
  disabled?: boolean;
  checked?: boolean;
  icon?: ReactNode;
}

export const MENU_WIDTH = 176;
/** The menu always keeps this distance from the window's edges. */
export const MENU_MARGIN = 8;

/**
 * Where a menu of `size` opens for an anchor point: down and to the right of it, moved left to stay
 * inside the window, and flipped above when there is no room below (above `flipY` when given, e.g.
 * the top of the button that opened it).
 */
export function placeMenu(
  anchor: { x: number; y: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
  flipY?: number,
): { left: number; top: number } {
  const m = MENU_MARGIN;
  let left = anchor.x;
  if (left + size.width > viewport.width - m) left = viewport.width - m - size.width;
  left = Math.max(m, left);
  let top = anchor.y;
  if (top + size.height > viewport.height - m) {
    const above = (flipY ?? anchor.y) - size.height;
    top = above >= m ? above : viewport.height - m - size.height;
  }
  top = Math.max(m, top);
  return { left, top };
}

const usable = (it: MenuItem) => !it.separator && !it.disabled;

function step(items: MenuItem[], from: number, dir: 1 | -1): number {
  const n = items.length;
  if (!items.some(usable)) return -1;
  let i = from;
  for (let k = 0; k < n; k++) {
    i = (i + dir + n) % n;
    if (usable(items[i]!)) return i;
  }
  return from;
}

interface ListProps {
  items: MenuItem[];
  pos: { x: number; y: number; flipY?: number };
  width: number;
  ariaLabel?: string;
  onDone: () => void;
  /** Closes only this list (a submenu going back to its parent). */
  onBack?: () => void;
  listRef?: (el: HTMLDivElement | null) => void;
  autoFocusFirst: boolean;
}

function MenuList({ items, pos, width, ariaLabel, onDone, onBack, listRef, autoFocusFirst }: ListProps) {
  const el = useRef<HTMLDivElement | null>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const [active, setActive] = useState(() => (autoFocusFirst ? step(items, -1, 1) : -1));
  const [sub, setSub] = useState<{ index: number; viaKey: boolean } | null>(null);
  const itemEls = useRef<(HTMLElement | null)[]>([]);
  const subEl = useRef<HTMLDivElement | null>(null);

  useLayoutEffect(() => {
    if (!el.current) return;
    const r = el.current.getBoundingClientRect();
    setPlace(placeMenu({ x: pos.x, y: pos.y }, { width: r.width || width, height: r.height }, { width: window.innerWidth, height: window.innerHeight }, pos.flipY));
  }, [pos.x, pos.y, pos.flipY, width, items.length]);

  useEffect(() => {
    if (active >= 0) itemEls.current[active]?.focus();
    else el.current?.focus();
  }, [active, place === null]);

  const run = (i: number) => {
    const it = items[i];
    if (!it || !usable(it)) return;
    if (it.children?.length) {
      setSub({ index: i, viaKey: true });
      return;
    }
    if (!it.keepOpen) onDone();
    it.action?.();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (sub !== null && subEl.current?.contains(e.target as Node)) return;
    switch (e.key) {
      case 'ArrowDown':
        setActive((a) => step(items, a, 1));
        break;
      case 'ArrowUp':
        setActive((a) => step(items, a < 0 ? items.length : a, -1));
        break;
      case 'Home':
        setActive(step(items, -1, 1));
        break;
      case 'End':
        setActive(step(items, items.length, -1));
        break;
      case 'Enter':
      case ' ':
        if (active >= 0) run(active);
        break;
      case 'ArrowRight':
        if (active >= 0 && items[active]?.children?.length && usable(items[active]!)) setSub({ index: active, viaKey: true });
        else return;
        break;
      case 'ArrowLeft':
        if (onBack) onBack();
        else return;
        break;
      case 'Escape':
        if (onBack) onBack();
        else onDone();
        break;
      case 'Tab':
        onDone();
        return;
      default:
        return;
    }
    e.preventDefault();
    e.stopPropagation();
  };

  const subItem = sub !== null ? items[sub.index] : undefined;
  const subAnchor = sub !== null ? itemEls.current[sub.index]?.getBoundingClientRect() : undefined;
  let subPos: { x: number; y: number } | null = null;
  if (subAnchor) {
    const right = subAnchor.right + 2;
    subPos = right + width > window.innerWidth - MENU_MARGIN ? { x: Math.max(MENU_MARGIN, subAnchor.left - width - 2), y: subAnchor.top - 4 } : { x: right, y: subAnchor.top - 4 };
  }

  return (
    <>
      <div
        ref={(node) => {
          el.current = node;
          listRef?.(node);
        }}
        role="menu"
        aria-label={ariaLabel}
        tabIndex={-1}
        className="menu"
        style={{ width, left: place?.left ?? pos.x, top: place?.top ?? pos.y, visibility: place ? 'visible' : 'hidden' }}
        onKeyDown={onKeyDown}
        onContextMenu={(e) => e.preventDefault()}
      >
        {items.map((it, i) => {
          if (it.separator) return <div key={`sep-${i}`} role="separator" className="menu-separator" />;
          const hasSub = !!it.children?.length;
          const role = it.checked !== undefined ? 'menuitemcheckbox' : 'menuitem';
          return (
            <div
              key={`${it.label}-${i}`}
              ref={(n) => {
                itemEls.current[i] = n;
              }}
              role={role}
              aria-checked={it.checked !== undefined ? it.checked : undefined}
              aria-disabled={it.disabled || undefined}
              aria-haspopup={hasSub ? 'menu' : undefined}
              aria-expanded={hasSub ? sub?.index === i : undefined}
              tabIndex={-1}
              className={['menu-item', it.danger && 'menu-item-danger', it.disabled && 'menu-item-disabled', active === i && 'menu-item-active']
                .filter(Boolean)
                .join(' ')}
              onMouseEnter={() => {
                if (!usable(it)) return;
                setActive(i);
                setSub(hasSub ? { index: i, viaKey: false } : null);
              }}
              onClick={() => run(i)}
            >
              <span className="menu-item-icon" aria-hidden="true">
                {it.checked ? <Check size={14} /> : it.icon}
              </span>
              <span className="menu-item-label">{it.label}</span>
              {it.shortcut && <span className="menu-item-shortcut">{it.shortcut}</span>}
              {hasSub && <ChevronRight size={14} aria-hidden="true" className="menu-item-chevron" />}
            </div>
          );
        })}
      </div>
      {subItem?.children && subPos && (
        <MenuList
          key={sub!.index}
          items={subItem.children}
          pos={subPos}
          width={width}
          ariaLabel={subItem.label}
          onDone={onDone}
          onBack={() => {
            const back = sub!.index;
            setSub(null);
            itemEls.current[back]?.focus();
          }}
          listRef={(n) => {
            subEl.current = n;
          }}
          autoFocusFirst={sub!.viaKey}
        />
      )}
    </>
  );
}

interface ContextMenuProps {
  items: MenuItem[];
  /** A point (e.g. the pointer) or the element it opens below. */
  at: { x: number; y: number } | HTMLElement;
  onClose: () => void;
  ariaLabel?: string;
  width?: number;
}

/** A menu at a point or below an element; an outside press, Escape or a chosen item closes it. */
export function ContextMenu({ items, at, onClose, ariaLabel, width = MENU_WIDTH }: ContextMenuProps) {
  const layer = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const [pos] = useState(() => {
    if (at instanceof HTMLElement) {
      const r = at.getBoundingClientRect();
      return { x: r.left, y: r.bottom + 2, flipY: r.top - 2 };
    }
    return { x: at.x, y: at.y };
  });

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const node = layer.current;
    const onDown = (e: MouseEvent) => {
      if (layer.current?.contains(e.target as Node)) return;
      if (at instanceof HTMLElement && at.contains(e.target as Node)) return;
      closeRef.current();
    };
    const onBlur = () => closeRef.current();
    document.addEventListener('mousedown', onDown, true);
    window.addEventListener('blur', onBlur);
    window.addEventListener('resize', onBlur);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('resize', onBlur);
      const now = document.activeElement;
      if (previous && document.contains(previous) && (!now || now === document.body || node?.contains(now))) previous.focus();
    };
  }, [at]);

  return createPortal(
    <div ref={layer} className="menu-layer">
      <MenuList items={items} pos={pos} width={width} ariaLabel={ariaLabel} onDone={() => closeRef.current()} autoFocusFirst />
    </div>,
    document.body,
  );
}

interface MenuButtonProps {
  /** The button's accessible name. */
  label: string;
  icon?: ReactNode;
  text?: ReactNode;
  items: MenuItem[] | (() => MenuItem[]);
  className?: string;
  tooltip?: string;
}

/** A button that opens a menu below itself; pressing it again closes the menu. */
export function MenuButton({ label, icon, text, items, className, tooltip }: MenuButtonProps) {
  const [open, setOpen] = useState<MenuItem[] | null>(null);
  const btn = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setOpen(null), []);
  const button = (
    <button
      ref={btn}
      type="button"
      aria-label={label}
      aria-haspopup="menu"
      aria-expanded={open !== null}
      className={['menu-button', className].filter(Boolean).join(' ')}
      onClick={() => setOpen((o) => (o ? null : typeof items === 'function' ? items() : items))}
      onKeyDown={(e) => {
        if (e.key === 'ArrowDown' && !open) {
          e.preventDefault();
          setOpen(typeof items === 'function' ? items() : items);
        }
      }}
    >
      {icon && (
        <span className="menu-button-icon" aria-hidden="true">
          {icon}
        </span>
      )}
      {text}
    </button>
  );
  return (
    <>
      {tooltip ? <Tooltip text={tooltip}>{button}</Tooltip> : button}
      {open && btn.current && (
        <ContextMenu
          items={open}
          at={btn.current}
          ariaLabel={label}
          onClose={() => {
            close();
            btn.current?.focus();
          }}
        />
      )}
    </>
  );
}
