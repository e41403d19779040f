// An add-on built with the Stremio add-on SDK for the episodes' tests: series dated around
// today. tt0100001 has seasons 1 and 3 (season 2 missing), a special, an episode still to come
// and one to be announced; tt0100002's meta always fails. Run from the add-on peer's folder,
// whose node_modules hold the SDK; ends when stdin closes.
'use strict'
const { addonBuilder, getRouter } = require('stremio-addon-sdk')
const serve = require('./peer_serve.js')

const manifest = {
  id: 'org.vantrel.episodestest',
  version: '1.0.0',
  name: 'Vantrel Episodes Test',
  description: 'Series for the episodes and the calendar',
  types: ['series'],
  idPrefixes: ['tt'],
  resources: ['meta'],
  catalogs: [],
}

function day(fromToday) {
  const d = new Date()
  d.setUTCHours(0, 0, 0, 0)
  d.setUTCDate(d.getUTCDate() + fromToday)
  return d.toISOString().slice(0, 10)
}

function series() {
  const id = 'tt0100001'
  const videos = []
  for (let e = 1; e <= 10; e++)
    videos.push({ id: `${id}:1:${e}`, season: 1, episode: e, title: `Part ${e}`,
                  released: day(-30 + e) + 'T00:00:00.000Z' })
  videos.push({ id: `${id}:0:1`, season: 0, episode: 1, title: 'Special', released: day(0) })
  videos.push({ id: `${id}:3:1`, season: 3, episode: 1, title: 'Return', released: day(-1) })
  videos.push({ id: `${id}:3:2`, season: 3, episode: 2, title: 'Soon', released: day(3) })
  videos.push({ id: `${id}:3:3`, season: 3, episode: 3, title: 'Later', released: 'TBA' })
  return { id, type: 'series', name: 'Peer Show', videos }
}

const builder = new addonBuilder(manifest)
builder.defineMetaHandler(({ type, id }) => {
  if (id === 'tt0100002') return Promise.reject(new Error('this meta always fails'))
  if (id === 'tt0100001') return Promise.resolve({ meta: series() })
  return Promise.resolve({ meta: null })
})

serve(getRouter(builder.getInterface()))
