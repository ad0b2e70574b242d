import './tabs.css';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { Briefcase, FileText, Folder as FolderIcon, KeyRound, Library, MoreHorizontal, Plus, X } from 'lucide-react';
import { createSelector } from '@reduxjs/toolkit';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { selectActiveWorkspaceCollections, selectOpenTabs, selectTabHeads, type TabHead } from '../../store/selectors';
import { closeOtherTabs, closeUnmodifiedTabs, duplicateTab, openTabNew, setActiveTab } from '../../store/slices/tabsSlice';
import { getStore } from '../../store/store';
import { getShell, setShell, useShell } from '../../store/shell';
import { newHttpRequest } from '../../model/defaults';
import { ContextMenu, MenuButton, type MenuItem } from '../../components/Menu';
import { IconButton } from '../../components/Button';
import { MethodBadge, methodText } from '../../components/MethodBadge';
import { COLLECTION_PREFIX, reconcileTabBarOrder, VAULT_KEY, visibleTabBarKeys, WORKSPACE_PAGE_KEY } from './tabBarOrder';
import { closeSpecialTab } from './specialTabs';
import { closeAll, closeTabAsking } from './commands';
import { closeAllKeys, closeTabKeys } from './keys';
import { TabDialogs } from './TabDialogs';

/** A new HTTP request in a tab of its own (never replacing the preview tab), shown at once. */
export function openNewRequestTab(): void {
  getStore().dispatch(openTabNew(newHttpRequest()));
  setShell({ activeView: 'tabs' });
}

const selectTabBarOrderInputs = (s: { tabs: { tabOrder: string[] } }) => s.tabs.tabOrder;

// Ids and names only, the same list while they stay: a request written into its collection (each send
// of a stored request does it) leaves the bar as it is.
let collectionHeads: { id: string; name: string }[] = [];
const selectCollectionHeads = createSelector([selectActiveWorkspaceCollections], (collections) => {
  const same = collections.length === collectionHeads.length && collections.every((c, i) => c.id === collectionHeads[i].id && c.name === collectionHeads[i].name);
  if (!same) collectionHeads = collections.map((c) => ({ id: c.id, name: c.name }));
  return collectionHeads;
});

interface TabBarProps {
  environmentSwitcher?: ReactNode;
}

/** The strip of tabs with "New Request", the overflow fade, "Tab actions" and the environment switcher. */
export function TabBar({ environmentSwitcher }: TabBarProps) {
  // Heads only: a send or an edit of a tab's request leaves the bar as it is.
  const tabs = useAppSelector(selectTabHeads);
  const tabOrder = useAppSelector(selectTabBarOrderInputs);
  const activeTabId = useAppSelector((s) => s.tabs.activeTabId);
  const collections = useAppSelector(selectCollectionHeads);
  const workspaceName = useAppSelector((s) => s.workspaces.list.find((w) => w.id === s.workspaces.activeId)?.name ?? 'Workspace');
  const activeView = useShell((s) => s.activeView);
  const specialTabs = useShell((s) => s.specialTabs);
  const storedOrder = useShell((s) => s.tabBarOrder);
  const order = useMemo(() => reconcileTabBarOrder(storedOrder, tabOrder, specialTabs), [storedOrder, tabOrder, specialTabs]);
  const keys = useMemo(() => visibleTabBarKeys(order, collections), [order, collections]);

  // The stored order follows the request tabs.
  useEffect(() => {
    if (order !== getShell().tabBarOrder) setShell({ tabBarOrder: order });
  }, [order]);
  // A collection page whose collection is gone leaves the view.
  useEffect(() => {
    if (activeView.startsWith(COLLECTION_PREFIX) && !collections.some((c) => COLLECTION_PREFIX + c.id === activeView)) {
      setShell({ activeView: 'tabs' });
    }
  }, [activeView, collections]);

  const byId = useMemo(() => new Map(tabs.map((t) => [t.id, t])), [tabs]);
  const strip = useRef<HTMLDivElement>(null);
  const [overflow, setOverflow] = useState(false);
  const [menu, setMenu] = useState<{ items: MenuItem[]; at: { x: number; y: number } } | null>(null);

  const measure = useCallback(() => {
    const el = strip.current;
    if (el) setOverflow(el.scrollWidth > el.clientWidth + 1);
  }, []);
  useLayoutEffect(measure, [keys, measure]);
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    el.addEventListener('scroll', measure, { passive: true });
    return () => {
      ro.disconnect();
      el.removeEventListener('scroll', measure);
    };
  }, [measure]);

  const activeKey = activeView === 'tabs' ? activeTabId : activeView;
  // The active tab comes into view, smoothly, with a margin of 8 pixels.
  useEffect(() => {
    const el = strip.current;
    if (!el || !activeKey) return;
    const node = el.querySelector<HTMLElement>(`[data-tab-key="${CSS.escape(activeKey)}"]`);
    if (node) scrollIntoStrip(el, node);
  }, [activeKey, keys.length]);

  const hiddenTabs = (): string[] => {
    const el = strip.current;
    if (!el) return [];
    const box = el.getBoundingClientRect();
    return keys.filter((k) => {
      const node = el.querySelector<HTMLElement>(`[data-tab-key="${CSS.escape(k)}"]`);
      if (!node) return false;
      const r = node.getBoundingClientRect();
      return r.left < box.left - 0.5 || r.right > box.right + 0.5;
    });
  };

  const labelOf = (key: string): string => {
    if (key === VAULT_KEY) return 'Local Vault';
    if (key === WORKSPACE_PAGE_KEY) return workspaceName;
    if (key.startsWith(COLLECTION_PREFIX)) return collections.find((c) => c.id === key.slice(COLLECTION_PREFIX.length))?.name ?? '';
    return byId.get(key)?.name ?? '';
  };

  const activate = (key: string) => {
    if (byId.has(key)) {
      getStore().dispatch(setActiveTab(key));
      setShell({ activeView: 'tabs' });
    } else setShell({ activeView: key as never });
  };

  const tabActions = (): MenuItem[] => {
    const items: MenuItem[] = [];
    if (overflow) {
      const hidden = hiddenTabs();
      for (const k of hidden) {
        items.push({
          label: labelOf(k),
          action: () => {
            activate(k);
            const el = strip.current;
            const node = el?.querySelector<HTMLElement>(`[data-tab-key="${CSS.escape(k)}"]`);
            if (el && node) scrollIntoStrip(el, node);
          },
        });
      }
      if (hidden.length) items.push({ separator: true });
    }
    const all = selectOpenTabs(getStore().getState());
    items.push({ label: 'Close All Tabs', action: closeAll });
    items.push({
      label: 'Close Unmodified Tabs',
      disabled: !all.some((t) => !t.isDirty),
      action: () => getStore().dispatch(closeUnmodifiedTabs()),
    });
    return items;
  };

  const openTabMenu = (e: MouseEvent, key: string) => {
    e.preventDefault();
    const at = { x: e.clientX, y: e.clientY };
    const closeItem = (): MenuItem => ({
      label: 'Close Tab',
      shortcut: closeTabKeys(),
      action: () => (byId.has(key) ? closeTabAsking(key) : closeSpecialTab(key)),
    });
    const items: MenuItem[] = byId.has(key)
      ? [
          { label: 'New Request', action: openNewRequestTab },
          {
            label: 'Duplicate Tab',
            action: () => {
              getStore().dispatch(duplicateTab(key));
              setShell({ activeView: 'tabs' });
            },
          },
          { separator: true },
          closeItem(),
          ...(tabs.length > 1 ? [{ label: 'Close Other Tabs', action: () => getStore().dispatch(closeOtherTabs(key)) }] : []),
          { label: 'Close All', shortcut: closeAllKeys(), action: closeAll },
        ]
      : [{ label: 'New Request', action: openNewRequestTab }, { separator: true }, closeItem(), { label: 'Close All', shortcut: closeAllKeys(), action: closeAll }];
    setMenu({ items, at });
  };

  return (
    <div className="tabbar">
      <div className="tabbar-scroll-wrap">
        <div ref={strip} className="tabbar-strip">
          {/* The list owns the tabs alone: each tab's close button and "New Request" sit beside it in the strip. */}
          <div className="tabbar-tablist" role="tablist" aria-label="Open tabs" aria-owns={keys.map(tabElementId).join(' ') || undefined} />
          {keys.map((key) => {
            const tab = byId.get(key);
            const active = key === activeKey;
            return tab ? (
              <RequestTabButton key={key} tab={tab} active={active} onContextMenu={openTabMenu} />
            ) : (
              <SpecialTabButton key={key} tabKey={key} label={labelOf(key)} active={active} onContextMenu={openTabMenu} />
            );
          })}
          <IconButton className="tabbar-new" label="New Request" tooltip="New Request" icon={<Plus size={15} />} size="sm" onClick={openNewRequestTab} />
        </div>
        {overflow && <div className="tabbar-fade" aria-hidden="true" />}
      </div>
      <MenuButton className="tabbar-actions" label="Tab actions" tooltip="Tab actions" icon={<MoreHorizontal size={15} />} items={tabActions} />
      {environmentSwitcher && <div className="tabbar-env">{environmentSwitcher}</div>}
      {menu && <ContextMenu items={menu.items} at={menu.at} ariaLabel="Tab menu" onClose={() => setMenu(null)} />}
      <TabDialogs />
    </div>
  );
}

/** The id of a tab's element, for the tab list that owns it and the close button it describes. */
const tabElementId = (key: string) => `tabbar-tab-${key}`;

function scrollIntoStrip(strip: HTMLElement, node: HTMLElement): void {
  const margin = 8;
  const left = node.offsetLeft - strip.offsetLeft;
  const right = left + node.offsetWidth;
  let target: number | null = null;
  if (left - margin < strip.scrollLeft) target = left - margin;
  else if (right + margin > strip.scrollLeft + strip.clientWidth) target = right + margin - strip.clientWidth;
  if (target !== null) strip.scrollTo({ left: Math.max(0, target), behavior: 'smooth' });
}

const RequestTabButton = memo(function RequestTabButton({
  tab,
  active,
  onContextMenu,
}: {
  tab: TabHead;
  active: boolean;
  onContextMenu: (e: MouseEvent, key: string) => void;
}) {
  const icon =
    tab.kind === 'folder' ? (
      <FolderIcon size={13} aria-hidden="true" />
    ) : tab.kind === 'example' ? (
      <FileText size={13} aria-hidden="true" />
    ) : (
      <MethodBadge method={tab.method} small />
    );
  // The name says what the tab shows: the method badge's text, then the request's name.
  const name = tab.kind === 'folder' || tab.kind === 'example' ? tab.name : `${methodText(tab.method)} ${tab.name}`;
  return (
    <div className={['tab', active && 'tab-active', tab.isDirty && 'tab-dirty'].filter(Boolean).join(' ')} data-tab-key={tab.id} onContextMenu={(e) => onContextMenu(e, tab.id)}>
      <button
        type="button"
        role="tab"
        id={tabElementId(tab.id)}
        aria-selected={active}
        aria-label={name}
        className="tab-main"
        title={tab.name}
        onClick={() => {
          getStore().dispatch(setActiveTab(tab.id));
          setShell({ activeView: 'tabs' });
        }}
        onAuxClick={(e) => {
          if (e.button === 1) closeTabAsking(tab.id);
        }}
      >
        {icon}
        {/* Not drawn in the flex row; keeps the badge's word apart from the name in the text read. */}
        {' '}
        <span className="tab-name">{tab.name}</span>
        {tab.isDirty && <span className="tab-dot" role="img" title="Unsaved changes" aria-label="Unsaved changes" />}
      </button>
      <button type="button" className="tab-close" aria-label="Close" aria-describedby={tabElementId(tab.id)} tabIndex={-1} onClick={() => closeTabAsking(tab.id)}>
        <X size={12} aria-hidden="true" />
      </button>
    </div>
  );
});

function SpecialTabButton({
  tabKey,
  label,
  active,
  onContextMenu,
}: {
  tabKey: string;
  label: string;
  active: boolean;
  onContextMenu: (e: MouseEvent, key: string) => void;
}) {
  const icon =
    tabKey === VAULT_KEY ? <KeyRound size={13} aria-hidden="true" /> : tabKey === WORKSPACE_PAGE_KEY ? <Briefcase size={13} aria-hidden="true" /> : <Library size={13} aria-hidden="true" />;
  return (
    <div className={['tab', 'tab-special', active && 'tab-active'].filter(Boolean).join(' ')} data-tab-key={tabKey} onContextMenu={(e) => onContextMenu(e, tabKey)}>
      <button
        type="button"
        role="tab"
        id={tabElementId(tabKey)}
        aria-selected={active}
        aria-label={label}
        className="tab-main"
        title={label}
        onClick={() => setShell({ activeView: tabKey as never })}
      >
        {icon}
        <span className="tab-name">{label}</span>
      </button>
      <button type="button" className="tab-close" aria-label="Close" aria-describedby={tabElementId(tabKey)} tabIndex={-1} onClick={() => closeSpecialTab(tabKey)}>
        <X size={12} aria-hidden="true" />
      </button>
    </div>
  );
}

