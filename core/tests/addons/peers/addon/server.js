// A small add-on built with the Stremio add-on SDK, for the core's tests.
// Listens on 127.0.0.1 (port from argv[2], 0 for any), prints "listening <port>" once ready,
// and keeps a log of the request paths it served at GET /__requests (not part of the add-on).
'use strict'
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const manifest = {
  id: 'org.vantrel.testaddon',
  version: '1.2.3',
  name: 'Vantrel Test Addon',
  description: 'Titles for the core tests',
  logo: 'https://example.invalid/logo.png',
  types: ['movie', 'series'],
  idPrefixes: ['vt', 'tt'],
  resources: ['catalog', 'meta', 'stream'],
  catalogs: [
    { type: 'movie', id: 'vtmovies', name: 'Test Movies', extra: [{ name: 'search', isRequired: false }] },
    { type: 'series', id: 'vtseries', name: 'Test Series' },
  ],
}

const movie = {
  id: 'vt100', type: 'movie', name: 'The Test Film', poster: 'https://example.invalid/p.jpg',
  releaseInfo: '2019', genres: ['Drama', 'Comedy'], runtime: '101 min',
  description: 'A film that exists for tests.', posterShape: 'poster',
  trailerStreams: [{ ytId: 'abcdefghijk', title: 'Trailer' }],
}

const series = {
  id: 'vt200', type: 'series', name: 'The Test Series', releaseInfo: '2020-2021',
  videos: [
    { id: 'vt200:1:1', title: 'Pilot', season: 1, episode: 1, released: '2020-01-01T00:00:00.000Z' },
    { id: 'vt200:1:2', title: 'Second', season: 1, episode: 2, released: '2020-01-08T00:00:00.000Z' },
    { id: 'vt200:2:1', title: 'Return', season: 2, episode: 1, released: '2021-01-01T00:00:00.000Z' },
  ],
}

// Titles under IMDb ids, with the gaps that TMDB fills: no poster, no trailer, an episode
// without a still.
const imdbMovie = {
  id: 'tt0100100', type: 'movie', name: 'The Sparse Film', description: 'Told by the add-on.',
}
const imdbSeries = {
  id: 'tt0200200', type: 'series', name: 'The Sparse Series',
  videos: [
    { id: 'tt0200200:1:1', title: 'One', season: 1, episode: 1, thumbnail: 'https://example.invalid/1.jpg', overview: 'First.' },
    { id: 'tt0200200:2:1', title: 'Two', season: 2, episode: 1 },
  ],
}
const metas = [movie, series, imdbMovie, imdbSeries]

const builder = new addonBuilder(manifest)
builder.defineCatalogHandler(({ type, extra }) => {
  const item = type === 'movie' ? movie : series
  const query = (extra && extra.search) || ''
  const metas = query && !item.name.toLowerCase().includes(query.toLowerCase()) ? [] : [item]
  return Promise.resolve({ metas })
})
builder.defineMetaHandler(({ type, id }) => {
  const meta = metas.find((m) => m.type === type && m.id === id)
  return Promise.resolve({ meta: meta || null })
})
builder.defineStreamHandler(({ id }) => {
  if (!id.startsWith('vt')) return Promise.resolve({ streams: [] })
  return Promise.resolve({
    streams: [{ name: 'Test', title: 'Direct 1080p', url: 'http://127.0.0.1/' + id + '.mp4' }],
  })
})

require('./peer_serve')(getRouter(builder.getInterface()))
