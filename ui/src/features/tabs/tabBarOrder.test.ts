import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../store/store';
import { closeTab, duplicateTab, openTabNew } from '../../store/slices/tabsSlice';
import { newCollection, newHttpRequest } from '../../model/defaults';
import { reconcileTabBarOrder, visibleTabBarKeys } from './tabBarOrder';
import { touchRecent } from './viewCache';

describe('tab-bar order', () => {
  it('follows the request tabs: keeps specials and existing tabs in place, appends new tabs', () => {
    const store = createAppStore();
    const ids = () => store.getState().tabs.tabOrder;
    store.dispatch(openTabNew(newHttpRequest({ id: 'A' })));
    store.dispatch(openTabNew(newHttpRequest({ id: 'B' })));
    const [a, b] = ids();
    let order = reconcileTabBarOrder([], ids(), []);
    expect(order).toEqual([a, b]);
    // a special tab opened between
    order = reconcileTabBarOrder([...order, 'collection:c1'], ids(), ['collection:c1']);
    store.dispatch(duplicateTab(a)); // inserted after A in the slice, but new in the bar: at the end
    const dup = ids()[1];
    order = reconcileTabBarOrder(order, ids(), ['collection:c1']);
    expect(order).toEqual([a, b, 'collection:c1', dup]);
    store.dispatch(closeTab(b));
    order = reconcileTabBarOrder(order, ids(), ['collection:c1']);
    expect(order).toEqual([a, 'collection:c1', dup]);
    // closing the special tab removes its key; unchanged input gives the same list back
    order = reconcileTabBarOrder(order, ids(), []);
    expect(order).toEqual([a, dup]);
    expect(reconcileTabBarOrder(order, ids(), [])).toBe(order);
  });
  it.each([
    { order: ['x', 'x', 'vault'], tabs: ['x'], specials: ['vault'], want: ['x', 'vault'] }, // duplicates dropped
    { order: ['gone', 'vault'], tabs: [], specials: ['vault', 'manage-workspace'], want: ['vault', 'manage-workspace'] }, // new specials appended
  ])('$order with tabs $tabs and specials $specials gives $want', ({ order, tabs, specials, want }) => {
    expect(reconcileTabBarOrder(order, tabs, specials)).toEqual(want);
  });
  it('hides a collection page whose collection is gone', () => {
    const c = newCollection('ws-default', { id: 'c1' });
    expect(visibleTabBarKeys(['t1', 'collection:c1', 'collection:c2', 'vault'], [c])).toEqual(['t1', 'collection:c1', 'vault']);
  });
});

describe('mounted views', () => {
  it('keeps the five most recently active tabs, newest first; the sixth is dropped', () => {
    const open = new Set(['1', '2', '3', '4', '5', '6', '7']);
    let recent: string[] = [];
    for (const id of ['1', '2', '3', '4', '5', '6', '7']) recent = touchRecent(recent, id, open);
    expect(recent).toEqual(['7', '6', '5', '4', '3']);
    recent = touchRecent(recent, '4', open);
    expect(recent).toEqual(['4', '7', '6', '5', '3']);
    expect(touchRecent(recent, '4', open)).toBe(recent);
    // a closed tab leaves the list; none active keeps the rest
    open.delete('7');
    expect(touchRecent(recent, null, open)).toEqual(['4', '6', '5', '3']);
    expect(touchRecent(recent, '1', open)).toEqual(['1', '4', '6', '5', '3']);
  });
});
