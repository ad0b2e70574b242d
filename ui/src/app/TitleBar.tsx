import { useRef, useState, type MouseEvent } from 'react';
import { Search, Minus, Square, X } from 'lucide-react';
import { ContextMenu } from '../components/Menu';
import { WorkspaceSwitcher } from './WorkspaceSwitcher';
import { WINDOWS_MENUS, windowsMenuItems } from './windowsMenu';
import { quietly, toggleSearch } from './actions';
import { searchKeys, showsWindowsChrome } from './platform';
import { desktopAPI } from '../bridge/desktopApi';

const CONTROLS = 'button, a, input, select, textarea, [role="menu"], [role="menuitem"], [data-no-drag]';

/** How far the pointer moves with the button held before the press becomes a window drag. */
const DRAG_SLOP_PX = 3;

/**
 * Drag and maximise from the bar itself, never from its controls. The native drag starts once the
 * pressed pointer moves: a drag begun on the press itself would take the second press of a double
 * click (the window manager holds the pointer until then), so double click could never maximise.
 */
function onBarMouseDown(e: MouseEvent<HTMLElement>) {
  if (e.button !== 0) return;
  if ((e.target as HTMLElement).closest(CONTROLS)) return;
  e.preventDefault();
  if (e.detail >= 2) {
    quietly(() => desktopAPI.toggleMaximize());
    return;
  }
  const x0 = e.clientX;
  const y0 = e.clientY;
  const stop = () => {
    window.removeEventListener('mousemove', onMove, true);
    window.removeEventListener('mouseup', stop, true);
    window.removeEventListener('blur', stop);
  };
  const onMove = (m: globalThis.MouseEvent) => {
    if ((m.buttons & 1) === 0) return stop();
    if (Math.abs(m.clientX - x0) + Math.abs(m.clientY - y0) < DRAG_SLOP_PX) return;
    stop();
    quietly(() => desktopAPI.startDragging());
  };
  window.addEventListener('mousemove', onMove, true);
  window.addEventListener('mouseup', stop, true);
  window.addEventListener('blur', stop);
}

function WindowsMenuBar() {
  const [open, setOpen] = useState<number | null>(null);
  const titles = useRef<(HTMLButtonElement | null)[]>([]);
  return (
    <nav className="win-menubar" aria-label="Application menu">
      {WINDOWS_MENUS.map((m, i) => (
        <button
          key={m.title}
          ref={(n) => {
            titles.current[i] = n;
          }}
          type="button"
          className="win-menubar-title"
          aria-haspopup="menu"
          aria-expanded={open === i}
          onClick={() => setOpen((o) => (o === i ? null : i))}
          onMouseEnter={() => open !== null && open !== i && setOpen(i)}
        >
          {m.title}
        </button>
      ))}
      {open !== null && titles.current[open] && (
        <ContextMenu key={open} items={windowsMenuItems(WINDOWS_MENUS[open]!.items)} at={titles.current[open]!} ariaLabel={WINDOWS_MENUS[open]!.title} width={220} onClose={() => setOpen(null)} />
      )}
    </nav>
  );
}

function WindowButtons() {
  return (
    <div className="win-buttons">
      <button type="button" aria-label="Minimize" className="win-button" onClick={() => quietly(() => desktopAPI.minimizeWindow())}>
        <Minus size={14} aria-hidden="true" />
      </button>
      <button type="button" aria-label="Maximize" className="win-button" onClick={() => quietly(() => desktopAPI.toggleMaximize())}>
        <Square size={12} aria-hidden="true" />
      </button>
      <button type="button" aria-label="Close" className="win-button win-button-close" onClick={() => quietly(() => desktopAPI.closeWindow())}>
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

export function TitleBar() {
  const windows = showsWindowsChrome();
  const keys = searchKeys();
  return (
    <header className="titlebar" onMouseDown={onBarMouseDown}>
      <div className="titlebar-left">
        {windows ? (
          <>
            <img className="titlebar-logo" src="./icons/128x128.png" alt="" width={15} height={15} />
            <span className="titlebar-product">Tolvek</span>
            <WindowsMenuBar />
          </>
        ) : (
          <div className="titlebar-gap" aria-hidden="true" />
        )}
      </div>
      <div className="titlebar-center">
        <button type="button" className="titlebar-search" aria-label={`Open global search (${keys})`} onClick={toggleSearch}>
          <Search size={13} aria-hidden="true" />
          <span>Search ({keys})</span>
        </button>
      </div>
      <div className="titlebar-right">
        <WorkspaceSwitcher />
        {windows && <WindowButtons />}
      </div>
    </header>
  );
}
