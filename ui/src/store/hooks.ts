import { useMemo } from 'react';
import { useDispatch, useSelector, useStore } from 'react-redux';
import type { AppDispatch, AppStore, RootState } from './store';
import { storeServices, type Services } from './services';

export const useAppDispatch = useDispatch.withTypes<AppDispatch>();
export const useAppSelector = useSelector.withTypes<RootState>();
/** The store itself, for reading the state at the moment an event handler runs. */
export const useAppStore = useStore.withTypes<AppStore>();

/** The services the store was built with (handed to the screens through the store's provider). */
export function useServices(): Services {
  const dispatch = useAppDispatch();
  return useMemo(() => dispatch(storeServices()), [dispatch]);
}
