import { useMemo } from 'react';
import { useDispatch, useSelector } from 'react-redux';
import type { AppDispatch, RootState } from './store';
import { storeServices, type Services } from './services';

export const useAppDispatch = useDispatch.withTypes<AppDispatch>();
export const useAppSelector = useSelector.withTypes<RootState>();

/** The services the store was built with (handed to the screens through the store's provider). */
export function useServices(): Services {
  const dispatch = useAppDispatch();
  return useMemo(() => dispatch(storeServices()), [dispatch]);
}
