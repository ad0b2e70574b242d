import { useEffect, useId, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { ChevronDown, X, Settings2 } from 'lucide-react';
import { Tooltip } from '../components/Tooltip';
import { placeMenu } from '../components/Menu';
import { notify } from '../components/toast';
import { getStore, selectActiveEnvironment, selectActiveWorkspaceEnvironments, setActiveEnvironment, useAppSelector } from '../store';
import type { Environment } from '../model/types';
import { openWorkspacePage } from './actions';

export const NO_COLOR = '#6b7280';
const WIDTH = 240;

/** A hex colour with an alpha byte appended ("#rrggbb" + "18"); other forms are used as they are. */
export function withAlpha(color: string, alphaHex: string): string {
  return /^#[0-9a-f]{6}$/i.test(color) ? `${color}${alphaHex}` : /^#[0-9a-f]{3}$/i.test(color) ? `#${[...color.slice(1)].map((c) => c + c).join('')}${alphaHex}` : color;
}

export function filterEnvironments(envs: readonly Environment[], filter: string): Environment[] {
  const q = filter.trim().toLowerCase();
  return q ? envs.filter((e) => (e.name ?? '').toLowerCase().includes(q)) : [...envs];
}

function Dot({ color }: { color: string }) {
  return <span className="env-dot" style={{ background: color }} aria-hidden="true" />;
}

function choose(env: Environment | null) {
  getStore().dispatch(setActiveEnvironment(env ? env.id : null));
  notify.success(`Switched to "${env ? env.name : 'No Environment'}"`, 2000);
}

/** The active environment and a filtered list to switch to another one. */
export function EnvironmentSwitcher() {
  const active = useAppSelector(selectActiveEnvironment);
  const envs = useAppSelector(selectActiveWorkspaceEnvironments);
  const [open, setOpen] = useState(false);
  const btn = useRef<HTMLButtonElement>(null);

  const color = active ? active.color || NO_COLOR : null;
  const style: CSSProperties | undefined = color
    ? { background: withAlpha(color, '18'), borderColor: withAlpha(color, '55') }
    : undefined;

  return (
    <>
      <Tooltip text="Switch active environment">
        <button
          ref={btn}
          type="button"
          className={['env-switcher', active && 'env-switcher-active'].filter(Boolean).join(' ')}
          style={style}
          aria-haspopup="dialog"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          {color && <Dot color={color} />}
          <span className="env-switcher-name">{active ? active.name : 'No Environment'}</span>
          <ChevronDown size={12} aria-hidden="true" />
        </button>
      </Tooltip>
      {open && btn.current && (
        <EnvironmentList
          anchor={btn.current}
          envs={envs}
          activeId={active?.id ?? null}
          onClose={() => {
            setOpen(false);
            btn.current?.focus();
          }}
        />
      )}
    </>
  );
}

function EnvironmentList({
  anchor,
  envs,
  activeId,
  onClose,
}: {
  anchor: HTMLElement;
  envs: Environment[];
  activeId: string | null;
  onClose: () => void;
}) {
  const [filter, setFilter] = useState('');
  const [cursor, setCursor] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const listId = useId();
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const matches = useMemo(() => filterEnvironments(envs, filter), [envs, filter]);
  const options: (Environment | null)[] = filter.trim() === '' ? [null, ...matches] : matches;

  useEffect(() => {
    const t = window.setTimeout(() => input.current?.focus(), 30);
    return () => window.clearTimeout(t);
  }, []);
  useEffect(() => {
    const r = anchor.getBoundingClientRect();
    const h = box.current?.getBoundingClientRect().height ?? 200;
    setPos(placeMenu({ x: r.right - WIDTH, y: r.bottom + 4 }, { width: WIDTH, height: h }, { width: window.innerWidth, height: window.innerHeight }, r.top - 4));
  }, [anchor, options.length]);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current?.contains(e.target as Node) || anchor.contains(e.target as Node)) return;
      closeRef.current();
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [anchor]);
  useEffect(() => setCursor(0), [filter]);

  const pick = (env: Environment | null) => {
    choose(env);
    closeRef.current();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      closeRef.current();
    } else if (e.key === 'ArrowDown' && options.length) {
      e.preventDefault();
      setCursor((c) => (c + 1) % options.length);
    } else if (e.key === 'ArrowUp' && options.length) {
      e.preventDefault();
      setCursor((c) => (c - 1 + options.length) % options.length);
    } else if (e.key === 'Enter' && e.target === input.current) {
      e.preventDefault();
      if (options[cursor] !== undefined) pick(options[cursor]!);
    }
  };

  const optId = (i: number) => `${listId}-${i}`;
  return createPortal(
    <div
      ref={box}
      className="env-popover"
      role="dialog"
      aria-label="Switch active environment"
      style={{ width: WIDTH, left: pos?.left ?? -9999, top: pos?.top ?? 0 }}
      onKeyDown={onKeyDown}
    >
      <div className="env-filter">
        <input
          ref={input}
          type="text"
          aria-label="Filter environments…"
          placeholder="Filter environments…"
          value={filter}
          role="combobox"
          aria-expanded="true"
          aria-controls={listId}
          aria-activedescendant={options.length ? optId(cursor) : undefined}
          spellCheck={false}
          onChange={(e) => setFilter(e.target.value)}
        />
        {filter && (
          <button
            type="button"
            className="icon-btn icon-btn-sm"
            aria-label="Clear search"
            onClick={() => {
              setFilter('');
              input.current?.focus();
            }}
          >
            <X size={12} aria-hidden="true" />
          </button>
        )}
      </div>
      <div role="listbox" id={listId} aria-label="Environments" className="env-options">
        {options.map((env, i) => (
          <div
            key={env ? env.id : '__none'}
            id={optId(i)}
            role="option"
            aria-selected={(env ? env.id : null) === activeId}
            className={['env-option', i === cursor && 'env-option-cursor'].filter(Boolean).join(' ')}
            onMouseMove={() => i !== cursor && setCursor(i)}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => pick(env)}
          >
            {env ? <Dot color={env.color || NO_COLOR} /> : <span className="env-dot env-dot-none" aria-hidden="true" />}
            <span className="env-option-name">{env ? env.name : 'No Environment'}</span>
          </div>
        ))}
        {filter.trim() !== '' && matches.length === 0 && <div className="env-empty">No matches</div>}
      </div>
      <div className="env-footer">
        <button
          type="button"
          className="env-manage"
          onClick={() => {
            closeRef.current();
            openWorkspacePage('environments');
          }}
        >
          <Settings2 size={14} aria-hidden="true" />
          Manage Environments
        </button>
      </div>
    </div>,
    document.body,
  );
}
